// A file's identity at one moment, to tell a file rewritten during a session from one left over.
#ifndef OV_BRIDGE_FILE_FINGERPRINT_H
#define OV_BRIDGE_FILE_FINGERPRINT_H

#include <string>

namespace ov_bridge {

// Files above this are treated as missing.
constexpr long long kFingerprintMaxBytes = 0x40000;

// "device:inode:size:mtime-seconds:mtime-nanoseconds" of a regular file of at most
// kFingerprintMaxBytes, opened without following a symbolic link; "" otherwise. With content,
// also reads the file (what could be read of it).
std::string readFileFingerprint(const std::string &path, std::string *content);

}  // namespace ov_bridge

#endif

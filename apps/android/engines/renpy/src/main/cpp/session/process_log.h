// The process's standard output and error, sent into "native-process.log" of a session's log root.
#ifndef OV_BRIDGE_PROCESS_LOG_H
#define OV_BRIDGE_PROCESS_LOG_H

#include <string>

namespace ov_bridge {

// Truncates or creates (mode 0600) logRoot/native-process.log and makes it descriptors 1 and 2,
// both streams unbuffered. Neither the root nor the file may be a symbolic link, and the file
// must be a regular one; otherwise, or on any other failure, nothing changes. Never blocks on the
// file (a FIFO in its place is refused rather than waited on).
void redirectProcessOutput(const std::string &logRoot);

}  // namespace ov_bridge

#endif

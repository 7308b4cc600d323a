// The bridge's rule for reading a Java string as UTF-8 bytes.
#ifndef OV_BRIDGE_JAVA_UTF8_H
#define OV_BRIDGE_JAVA_UTF8_H

#include <jni.h>

#include <cstddef>
#include <string>

namespace ov_bridge {

// True with the string's UTF-8 bytes in out when: the string is not null, no exception is
// pending, it has at most limit UTF-16 units, getBytes("UTF-8") answers without an exception, the
// bytes are at most limit and contain no NUL. Never clears or raises a Java exception itself.
bool readJavaUtf8(JNIEnv *env, jstring string, size_t limit, std::string &out);

}  // namespace ov_bridge

#endif

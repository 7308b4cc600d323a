// Making Java strings from UTF-8 bytes and taking Java's string answers; reading follows the
// bridge's one rule, ov_bridge::readJavaUtf8.
#ifndef OV_BRIDGE_JAVA_TEXT_H
#define OV_BRIDGE_JAVA_TEXT_H

#include <jni.h>

#include <cstddef>
#include <string>

namespace platform_services {

// A new local Java string decoded from the bytes as UTF-8, or null (with no exception pending)
// when it cannot be made.
jstring newJavaUtf8String(JNIEnv *env, const char *bytes, size_t length);

// A string answer of Java: when answer reads as 1 to limit bytes, text takes them; otherwise text is
// left as it is. Deletes answer; an exception the read left pending stays for the caller's guard.
void adoptJavaAnswer(JNIEnv *env, jobject answer, size_t limit, std::string &text);

// Clears a pending exception; true when there was one.
bool clearPendingException(JNIEnv *env);

}  // namespace platform_services

#endif

/*
 * Turns a Java string into a std::string by calling its own getBytes("UTF-8") through JNI, which
 * gives standard UTF-8, unlike the modified form of GetStringUTFChars.
 */
#include "session/java_utf8.h"

#include <cstring>
#include <utility>

#include "jni_support/local_ref.h"

namespace ov_bridge {

bool readJavaUtf8(JNIEnv *env, jstring string, size_t limit, std::string &out) {
  if (string == nullptr || env->ExceptionCheck()) return false;
  // Each UTF-16 unit needs at least one byte, so a longer string cannot fit and is refused before
  // getBytes allocates.
  if (static_cast<size_t>(env->GetStringLength(string)) > limit) return false;

  LocalRef stringClass(env, env->GetObjectClass(string));
  jmethodID getBytes =
      env->GetMethodID(static_cast<jclass>(stringClass.get()), "getBytes", "(Ljava/lang/String;)[B");
  if (getBytes == nullptr) return false;
  LocalRef charset(env, env->NewStringUTF("UTF-8"));
  if (charset.get() == nullptr) return false;
  LocalRef bytes(env, env->CallObjectMethod(string, getBytes, charset.get()));
  if (env->ExceptionCheck() || bytes.get() == nullptr) return false;

  auto array = static_cast<jbyteArray>(bytes.get());
  const jsize count = env->GetArrayLength(array);
  // The unit count is not enough: "é" is one unit but two bytes.
  if (static_cast<size_t>(count) > limit) return false;
  std::string copied(static_cast<size_t>(count), '\0');
  env->GetByteArrayRegion(array, 0, count, reinterpret_cast<jbyte *>(copied.data()));
  if (env->ExceptionCheck()) return false;
  if (std::memchr(copied.data(), '\0', copied.size()) != nullptr) return false;
  // Assigned only here, so a failed read leaves out as it was.
  out = std::move(copied);
  return true;
}

}  // namespace ov_bridge

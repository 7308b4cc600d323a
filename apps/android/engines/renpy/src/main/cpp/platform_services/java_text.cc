/*
 * Text enters Java as a byte array decoded by Java's own String constructor, with a null result at
 * the first step that fails, and comes back through a scratch string that replaces the caller's
 * text only after a usable read.
 */
#include "platform_services/java_text.h"

#include <limits>
#include <utility>

#include "jni_support/local_ref.h"
#include "session/java_utf8.h"

namespace platform_services {

using ov_bridge::LocalRef;

jstring newJavaUtf8String(JNIEnv *env, const char *bytes, size_t length) {
  // jsize is a signed 32-bit type, so a length of 2147483648 would not fit. Null bytes pass only
  // with length 0, which makes an empty string.
  if (env == nullptr || (bytes == nullptr && length != 0) ||
      length > static_cast<size_t>(std::numeric_limits<jsize>::max())) {
    return nullptr;
  }
  const auto count = static_cast<jsize>(length);
  LocalRef array(env, env->NewByteArray(count));
  if (array.get() == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  env->SetByteArrayRegion(static_cast<jbyteArray>(array.get()), 0, count,
                          reinterpret_cast<const jbyte *>(bytes));
  if (clearPendingException(env)) {
    return nullptr;
  }
  LocalRef stringClass(env, env->FindClass("java/lang/String"));
  if (stringClass.get() == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  // NewStringUTF would not do for the text itself: it expects modified UTF-8 ending at a NUL,
  // whereas this constructor takes standard UTF-8 of a given length.
  jmethodID init =
      env->GetMethodID(static_cast<jclass>(stringClass.get()), "<init>", "([BLjava/lang/String;)V");
  if (init == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  LocalRef charset(env, env->NewStringUTF("UTF-8"));
  if (charset.get() == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  jobject string = env->NewObject(static_cast<jclass>(stringClass.get()), init, array.get(), charset.get());
  if (clearPendingException(env)) {
    if (string != nullptr) {
      env->DeleteLocalRef(string);
    }
    return nullptr;
  }
  return static_cast<jstring>(string);
}

void adoptJavaAnswer(JNIEnv *env, jobject answer, size_t limit, std::string &text) {
  if (answer == nullptr) {
    return;
  }
  std::string bytes;
  if (ov_bridge::readJavaUtf8(env, static_cast<jstring>(answer), limit, bytes) && !bytes.empty()) {
    text = std::move(bytes);
  }
  // DeleteLocalRef is one of the few JNI calls allowed while an exception is pending, so this runs
  // after a failed read too.
  env->DeleteLocalRef(answer);
}

bool clearPendingException(JNIEnv *env) {
  if (!env->ExceptionCheck()) {
    return false;
  }
  env->ExceptionClear();
  return true;
}

}  // namespace platform_services

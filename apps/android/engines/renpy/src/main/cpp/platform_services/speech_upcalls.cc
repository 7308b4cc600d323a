// Text to speech on the Java side.
#include <cstddef>

#include "platform_services/platform_services.h"
#include "platform_services/platform_upcall.h"

using platform_services::callPlatformServices;
using platform_services::PlatformServicesCache;

namespace {
// 0x40000 is 262144 bytes, and the limit is inclusive because only a larger length is refused.
constexpr size_t kMaxSpeechBytes = 0x40000;
}  // namespace

int ov_renpy_android_speak(const char *text, size_t length) {
  // Both checks come before any Java string is built. A null text is refused even with length 0,
  // while a non-null text of length 0 goes on to Java.
  if (text == nullptr || length > kMaxSpeechBytes) {
    return 0;
  }
  return callPlatformServices(
      &PlatformServicesCache::speak, 0, [&](JNIEnv *env, jclass services, jmethodID speak) {
        jstring utterance = platform_services::newJavaUtf8String(env, text, length);
        if (utterance == nullptr) {
          return 0;
        }
        const jboolean spoken = env->CallStaticBooleanMethod(services, speak, utterance);
        // DeleteLocalRef is one of the JNI functions allowed while an exception is pending, so the
        // reference is released even when speak threw.
        env->DeleteLocalRef(utterance);
        return spoken ? 1 : 0;
      });
}

void ov_renpy_android_stop_speech(void) {
  callPlatformServices(&PlatformServicesCache::stopSpeech, [](JNIEnv *env, jclass services, jmethodID stop) {
    env->CallStaticVoidMethod(services, stop);
  });
}

int ov_renpy_android_is_speaking(void) {
  return callPlatformServices(&PlatformServicesCache::isSpeaking, 0,
                              [](JNIEnv *env, jclass services, jmethodID id) {
                                return env->CallStaticBooleanMethod(services, id) ? 1 : 0;
                              });
}

// The pointer and the on-screen keyboard.
#include "platform_services/platform_services.h"
#include "platform_services/platform_upcall.h"

using platform_services::callPlatformServices;
using platform_services::PlatformServicesCache;

void ov_renpy_android_update_cursor(float x, float y, int visible) {
  callPlatformServices(&PlatformServicesCache::updateCursor, [&](JNIEnv *env, jclass services, jmethodID id) {
    // Comparing with 0 first keeps every nonzero flag true: jboolean has 8 bits, so casting 256
    // directly would give 0.
    env->CallStaticVoidMethod(services, id, static_cast<jfloat>(x), static_cast<jfloat>(y),
                              static_cast<jboolean>(visible != 0));
  });
}

int ov_renpy_android_set_text_input(int active) {
  // An answer of 0 covers both Java's false and a call that could not run or threw, so the two
  // look alike here.
  return callPlatformServices(
      &PlatformServicesCache::setTextInput, 0, [&](JNIEnv *env, jclass services, jmethodID id) {
        return env->CallStaticBooleanMethod(services, id, static_cast<jboolean>(active != 0)) ? 1 : 0;
      });
}

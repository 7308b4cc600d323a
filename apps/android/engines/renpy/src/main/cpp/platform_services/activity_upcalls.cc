// The activity's focus and pause state, and the first presented frame.
#include "platform_services/platform_services.h"
#include "platform_services/platform_upcall.h"

using platform_services::callPlatformServices;
using platform_services::PlatformServicesCache;

int ov_renpy_android_activity_focused(void) {
  // Without the Java side, assume the game is in front: a game must not hold itself paused.
  return callPlatformServices(&PlatformServicesCache::activityFocused, 1,
                              [](JNIEnv *env, jclass services, jmethodID id) {
                                return env->CallStaticBooleanMethod(services, id) ? 1 : 0;
                              });
}

int ov_renpy_android_activity_paused(void) {
  return callPlatformServices(&PlatformServicesCache::activityPaused, 0,
                              [](JNIEnv *env, jclass services, jmethodID id) {
                                return env->CallStaticBooleanMethod(services, id) ? 1 : 0;
                              });
}

void ov_renpy_android_first_frame(void) {
  callPlatformServices(&PlatformServicesCache::firstFrame, [](JNIEnv *env, jclass services, jmethodID id) {
    env->CallStaticVoidMethod(services, id);
  });
}

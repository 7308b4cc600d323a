// NativeRenPy.setAudioVolume, setKeepAudioInBackground, isMuteWithSilentModeEnabled, abiVersion
// and audioDriverName: audio settings act at once on the calling Java thread.
#include <SDL.h>
#include <jni.h>

#include <cstring>
#include <memory>

#include "lifecycle/audio_settings.h"
#include "ov_platform/sdl2_additions.h"
#include "ov_renpy/runtime_codes.h"
#include "platform_services/java_text.h"
#include "session/session_slots.h"

using namespace ov_bridge;

// SDL 2 is told whether or not a Session exists or SDL 2 is the host in use. The Session's value
// is stored before SDL 2 is called, so that SDL_main, applying the stored value to SDL 2 at the
// same time, cannot leave SDL 2 with an older one (audio_settings.h).
extern "C" JNIEXPORT void JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_setAudioVolume(JNIEnv *, jclass,
                                                                                               jfloat volume) {
  const float clamped = clampAudioVolume(volume);
  std::shared_ptr<Session> session = currentSession();
  if (session != nullptr) session->volume.store(clamped);
  SDL_OVRenPySetAudioVolume(clamped);
  if (session != nullptr) applyVolumeToBoundHosts(*session, clamped);
}

extern "C" JNIEXPORT void JNICALL
Java_com_nurv_orvale_engine_renpy_NativeRenPy_setKeepAudioInBackground(JNIEnv *, jclass, jboolean keep) {
  const bool flag = keep != JNI_FALSE;
  std::shared_ptr<Session> session = currentSession();
  if (session != nullptr) session->keepAudioInBackground.store(flag);
  SDL_OVRenPySetKeepAudioInBackground(flag ? SDL_TRUE : SDL_FALSE);
  if (session != nullptr) applyKeepAudioToBoundHosts(*session, flag);
}

extern "C" JNIEXPORT jboolean JNICALL
Java_com_nurv_orvale_engine_renpy_NativeRenPy_isMuteWithSilentModeEnabled(JNIEnv *, jclass) {
  std::shared_ptr<Session> session = currentSession();
  return session != nullptr && (session->configFlags & OV_RENPY_CONFIG_MUTE_WITH_SILENT_MODE) != 0 ? JNI_TRUE
                                                                                                   : JNI_FALSE;
}

// The runtime ABI version the bridge requires of a substrate.
extern "C" JNIEXPORT jint JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_abiVersion(JNIEnv *, jclass) {
  return static_cast<jint>(OV_RENPY_RUNTIME_ABI_VERSION);
}

// Null only when the Java string cannot be made.
extern "C" JNIEXPORT jstring JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_audioDriverName(JNIEnv *env,
                                                                                                   jclass) {
  std::shared_ptr<Session> session = currentSession();
  const OVRenPySDL3HostOps *sdl3 = session != nullptr ? session->sdl3HostOps.load() : nullptr;
  const char *name =
      sdl3 != nullptr && sdl3->audio_driver_name != nullptr ? sdl3->audio_driver_name() : SDL_GetCurrentAudioDriver();
  if (name == nullptr) name = "";
  return platform_services::newJavaUtf8String(env, name, std::strlen(name));
}

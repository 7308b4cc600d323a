#include "lifecycle/audio_settings.h"

#include <cmath>
#include <mutex>

#include "ov_platform/sdl2_additions.h"

namespace ov_bridge {
namespace {

// Calls apply with the remembered value until the value no longer changes under it: a Java
// thread that stores a new value while an older one is being applied may have called the host
// before this call lands, so the newer value is applied again afterwards.
template <typename Value, typename Apply>
void applyLatest(const std::atomic<Value> &remembered, Apply apply) {
  Value applied = remembered.load();
  for (;;) {
    apply(applied);
    const Value now = remembered.load();
    if (now == applied) return;
    applied = now;
  }
}

}  // namespace

float clampAudioVolume(float volume) {
  if (!std::isfinite(volume)) return 1.0f;
  if (volume < 0.0f) return 0.0f;
  if (volume > 1.0f) return 1.0f;
  return volume;
}

// The caller stored the value before, so that a host SDL_main publishes meanwhile either is
// called here or reads the new value when SDL_main applies it.
void applyVolumeToBoundHosts(Session &session, float volume) {
  const OVRenPySDL3HostOps *sdl3 = session.sdl3HostOps.load();
  if (sdl3 != nullptr && sdl3->volume != nullptr) sdl3->volume(volume);
  std::lock_guard<std::mutex> lock(session.mediaMutex);
  if (session.sdl1SetVolume != nullptr) session.sdl1SetVolume(volume);
}

void applyKeepAudioToBoundHosts(Session &session, bool keep) {
  const OVRenPySDL3HostOps *sdl3 = session.sdl3HostOps.load();
  if (sdl3 != nullptr && sdl3->keep_audio_in_background != nullptr) sdl3->keep_audio_in_background(keep ? 1 : 0);
  std::lock_guard<std::mutex> lock(session.mediaMutex);
  if (session.sdl1SetKeepAudioInBackground != nullptr) session.sdl1SetKeepAudioInBackground(keep ? 1 : 0);
}

void publishSdl3HostOps(Session &session, const OVRenPySDL3HostOps *ops) {
  session.sdl3HostOps.store(ops);
  if (ops == nullptr) return;
  if (ops->keep_audio_in_background != nullptr) {
    applyLatest(session.keepAudioInBackground, [ops](bool keep) { ops->keep_audio_in_background(keep ? 1 : 0); });
  }
  if (ops->volume != nullptr) {
    applyLatest(session.volume, [ops](float volume) { ops->volume(volume); });
  }
}

// Under mediaMutex the natives' own calls of these entry points are ordered after or before this
// whole block, so one application of each value is enough.
void publishSdl1EntryPoints(Session &session, const Sdl1MediaEntryPoints &entryPoints) {
  session.sdl1Bound.store(true);
  std::lock_guard<std::mutex> lock(session.mediaMutex);
  session.sdl1SetWindow = entryPoints.setWindow;
  session.sdl1WakeVideo = entryPoints.wakeVideo;
  session.sdl1SetVolume = entryPoints.setVolume;
  session.sdl1SetKeepAudioInBackground = entryPoints.setKeepAudioInBackground;
  if (session.sdl1SetVolume != nullptr) session.sdl1SetVolume(session.volume.load());
  if (session.sdl1SetKeepAudioInBackground != nullptr) {
    session.sdl1SetKeepAudioInBackground(session.keepAudioInBackground.load() ? 1 : 0);
  }
  if (session.sdl1SetWindow != nullptr) session.sdl1SetWindow(session.pendingWindow.get());
}

void applyAudioSettingsToSdl2(Session &session) {
  applyLatest(session.keepAudioInBackground,
              [](bool keep) { SDL_OVRenPySetKeepAudioInBackground(keep ? SDL_TRUE : SDL_FALSE); });
  applyLatest(session.volume, [](float volume) { SDL_OVRenPySetAudioVolume(volume); });
}

}  // namespace ov_bridge

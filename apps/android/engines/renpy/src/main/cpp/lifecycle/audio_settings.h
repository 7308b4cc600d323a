// The volume and keep-audio-in-background settings from Java, and how they reach each media host.
//
// Java threads write Session::volume and keepAudioInBackground and then call every host bound so
// far; SDL_main publishes a host's entry points and then applies the remembered values. Either
// side therefore reaches a host that the other is binding at the same time, and the value a host
// ends with is the latest one.
#ifndef OV_BRIDGE_AUDIO_SETTINGS_H
#define OV_BRIDGE_AUDIO_SETTINGS_H

#include <android/native_window.h>

#include "ov_renpy/sdl3_host.h"
#include "session/session.h"

namespace ov_bridge {

// NaN and the infinities become 1; everything else is clamped to 0 .. 1.
float clampAudioVolume(float volume);

// Any thread, after the value was stored in the Session: calls the SDL 3 host's operation and,
// under mediaMutex, the SDL 1.2 layer's entry point, each when bound.
void applyVolumeToBoundHosts(Session &session, float volume);
void applyKeepAudioToBoundHosts(Session &session, bool keep);

// The SDL 1.2 layer's entry points that the bridge calls; setWindow is required.
struct Sdl1MediaEntryPoints {
  void (*setWindow)(ANativeWindow *window) = nullptr;
  void (*wakeVideo)(void) = nullptr;
  void (*setVolume)(float volume) = nullptr;
  void (*setKeepAudioInBackground)(int keep) = nullptr;
};

// SDL_main, once the SDL 3 host is bound: publishes its operations, then gives it the
// remembered keep-audio flag and volume (each when the host has the operation).
void publishSdl3HostOps(Session &session, const OVRenPySDL3HostOps *ops);

// SDL_main, once the SDL 1.2 layer has its callbacks: marks it bound, and under mediaMutex
// stores its entry points and gives it the remembered volume, keep-audio flag and the latest
// surface's window (null when there is none).
void publishSdl1EntryPoints(Session &session, const Sdl1MediaEntryPoints &entryPoints);

// SDL_main on the SDL 2 path: gives SDL 2 the remembered keep-audio flag and volume.
void applyAudioSettingsToSdl2(Session &session);

}  // namespace ov_bridge

#endif

/*
 * Chooses a media host from a module set's requirement tokens and connects it to the Session. The
 * SDL 3 and SDL 1.2 hosts are found by symbol name in a library that is already loaded, and their
 * entry points are published to the Session; SDL 2 is called directly. A chosen host that is
 * absent is an error, with no fallback to SDL 2.
 */
#include "engine_main/media_host_binding.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>

#include "host_bridge/host_bridge_table.h"
#include "lifecycle/audio_settings.h"
#include "ov_renpy/sdl1_host.h"
#include "queues/engine_queues.h"
#include "platform_services/platform_services.h"

namespace ov_bridge {
namespace {

constexpr char kSdl3HostLibrary[] = "libvn_android_sdl3_host.so";
constexpr char kSdl1HostLibrary[] = "libov_vn_sdl1.so";

using Sdl3BindFn = const OVRenPySDL3HostOps *(*)(const OVRenPyAndroidHostBridgeV1 *bridge);
using Sdl1BindCallbacksFn = void (*)(const OVAndroidSDL1HostCallbacks *callbacks);

// Only a host that the substrate already brought in is used.
void *openLoadedHost(const char *name) { return dlopen(name, RTLD_NOW | RTLD_NOLOAD); }

template <typename Fn>
Fn symbol(void *handle, const char *name) {
  // Null when the library does not export the name, so callers must check what they cannot do
  // without.
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

bool bindSdl3(Session &session, std::string &error) {
  const OVRenPySDL3HostOps *ops = nullptr;
  if (void *handle = openLoadedHost(kSdl3HostLibrary)) {
    if (auto bind = symbol<Sdl3BindFn>(handle, "OVRenPySDL3AndroidBind")) {
      OVRenPyAndroidHostBridgeV1 bridge;
      fillHostBridgeTable(bridge);
      ops = bind(&bridge);
    }
    dlclose(handle);  // the substrate's own reference keeps the library loaded
  }
  // Null ops has three causes: the library is not loaded, the bind symbol is missing, or bind
  // itself answered null.
  if (ops == nullptr) {
    error = "The selected SDL 3 Android media host is unavailable.";
    return false;
  }
  publishSdl3HostOps(session, ops);
  return true;
}

bool bindSdl1(Session &session, std::string &error) {
  void *handle = openLoadedHost(kSdl1HostLibrary);
  Sdl1BindCallbacksFn bindCallbacks = nullptr;
  void (*setWindow)(ANativeWindow *) = nullptr;
  if (handle != nullptr) {
    bindCallbacks = symbol<Sdl1BindCallbacksFn>(handle, "OVAndroidSDL1BindCallbacks");
    setWindow = symbol<void (*)(ANativeWindow *)>(handle, "OVAndroidSDL1SetWindow");
  }
  if (bindCallbacks == nullptr || setWindow == nullptr) {
    // RTLD_NOLOAD still takes a reference on success, so each path that got a handle closes it.
    if (handle != nullptr) dlclose(handle);
    error = "The SDL 1.2 Android media host is unavailable.";
    return false;
  }
  const OVAndroidSDL1HostCallbacks callbacks = {ov_renpy_android_drain_main_tasks, ov_renpy_android_update_cursor,
                                                ov_renpy_android_set_text_input, ov_renpy_android_report_viewport};
  bindCallbacks(&callbacks);
  Sdl1MediaEntryPoints entryPoints;
  entryPoints.setWindow = setWindow;
  // These three may stay null; only the callback binder and setWindow are required above.
  entryPoints.wakeVideo = symbol<void (*)(void)>(handle, "OVAndroidSDL1WakeVideo");
  entryPoints.setVolume = symbol<void (*)(float)>(handle, "OVAndroidSDL1SetVolume");
  entryPoints.setKeepAudioInBackground = symbol<void (*)(int)>(handle, "OVAndroidSDL1SetKeepAudioInBackground");
  publishSdl1EntryPoints(session, entryPoints);
  dlclose(handle);
  return true;
}

void useSdl2(Session &session) {
  // Default priority lets an SDL_AUDIODRIVER environment variable or a hint set earlier at a
  // higher priority win; otherwise AAudio is tried before OpenSL ES.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "aaudio,openslES", SDL_HINT_DEFAULT);
  applyAudioSettingsToSdl2(session);
}

}  // namespace

MediaHost mediaHostFor(const OVRenPyNativeModuleSetV1 &set) {
  for (uint64_t i = 0; set.requirements != nullptr && i < set.requirement_count; ++i) {
    // Tokens for SDL 2, SDL 1.2 and SDL 3 in that order give kSdl1: the first matches neither
    // name, and the second returns before the third is read.
    const char *token = set.requirements[i];
    if (token == nullptr) continue;
    if (std::strcmp(token, "media-backend-sdl3") == 0) return MediaHost::kSdl3;
    if (std::strcmp(token, "media-backend-sdl1") == 0) return MediaHost::kSdl1;
  }
  return MediaHost::kSdl2;
}

bool bindMediaHost(Session &session, MediaHost host, std::string &error) {
  switch (host) {
    case MediaHost::kSdl3:
      return bindSdl3(session, error);
    case MediaHost::kSdl1:
      return bindSdl1(session, error);
    case MediaHost::kSdl2:
      break;
  }
  useSdl2(session);
  return true;
}

}  // namespace ov_bridge

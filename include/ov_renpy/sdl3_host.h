/* The SDL 3 host shim's interface (libvn_android_sdl3_host): what the engine bridge binds and the
 * Python 3.12 substrate imports. The shim sits on the application's SDL 3 build.
 *
 * OVRenPySDL3HostOps: a constant table of the shim without a header, returned by
 * OVRenPySDL3AndroidBind; the bridge only reads it. reset_input and display_size run on the engine
 * thread; wake, audio_driver_name, keep_audio_in_background and volume on any thread. */
#ifndef OV_RENPY_SDL3_HOST_H
#define OV_RENPY_SDL3_HOST_H

#include "ov_renpy/host_bridge.h"
#include "ov_renpy/layout_assert.h"
#include "ov_renpy/media_backend.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OVRenPySDL3HostOps {
  /* Any thread: makes the engine's event wait return; never calls SDL (queues/engine_wake.h). The
   * signal becomes an SDL user event (0x8000) at the engine thread's next pump. */
  void (*wake)(void);
  void (*reset_input)(void); /* releases all input the host holds down */
  void (*display_size)(int *width, int *height); /* unchanged when SDL knows no mode */
  const char *(*audio_driver_name)(void);
  void (*keep_audio_in_background)(int keep);
  void (*volume)(float volume);
} OVRenPySDL3HostOps;

OV_ASSERT_SIZE(OVRenPySDL3HostOps, 48);
OV_ASSERT_OFFSET(OVRenPySDL3HostOps, reset_input, 8);
OV_ASSERT_OFFSET(OVRenPySDL3HostOps, display_size, 16);
OV_ASSERT_OFFSET(OVRenPySDL3HostOps, audio_driver_name, 24);
OV_ASSERT_OFFSET(OVRenPySDL3HostOps, keep_audio_in_background, 32);
OV_ASSERT_OFFSET(OVRenPySDL3HostOps, volume, 40);

/* Copies the first 280 bytes of the bridge (only its size is checked: null or a size below 280
 * answers null) and answers the operations table. Engine thread. */
const OVRenPySDL3HostOps *OVRenPySDL3AndroidBind(const OVRenPyAndroidHostBridgeV1 *bridge);

/* The drawn viewport, reported and followed by a drain of the engine-thread queue; only on the
 * engine thread, while the SDL 3 main loop runs. */
void OVRenPySDL3HostReportFrameViewport(int width, int height, const int viewport[4]);

/* Quits SDL's audio subsystem (at most 64 references) while the SDL 3 main loop runs. */
void OVRenPySDL3HostResetAudio(void);

/* The "media-backend-sdl3" backend record (static data of the shim). */
const OVRenPyMediaBackendV1 *OVRenPySDL3MediaBackend(void);

#ifdef __cplusplus
}
#endif

#endif

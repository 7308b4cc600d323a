/* OVRenPySDL3HostOps: the operations that the SDL 3 host shim answers when the bridge binds it.
 * A constant table of the shim without a header; the bridge only reads it. */
#ifndef OV_BRIDGE_SDL3_HOST_OPS_H
#define OV_BRIDGE_SDL3_HOST_OPS_H

#include "ov_renpy/layout_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OVRenPySDL3HostOps {
  void (*wake)(void); /* any thread: makes the engine's event wait return; never calls SDL (queues/engine_wake.h) */
  void (*reset_input)(void);
  void (*display_size)(int *width, int *height);
  const char *(*audio_driver_name)(void);
  void (*keep_audio_in_background)(int keep);
  void (*volume)(float volume);
} OVRenPySDL3HostOps;

OV_ASSERT_SIZE(OVRenPySDL3HostOps, 48);

#ifdef __cplusplus
}
#endif

#endif

/* The host bridge slots that act on the current Session. Each copies the current Session
 * reference under the session mutex and works on the copy; refusals are 0 or null, never an
 * error text. */
#ifndef OV_BRIDGE_HOST_BRIDGE_SESSION_SLOTS_H
#define OV_BRIDGE_HOST_BRIDGE_SESSION_SLOTS_H

#include "session/bridge_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Any thread. Codes above 255 are refused; otherwise marks the Session as asked to exit and has
 * the runtime stop (at once on the engine thread, else through an engine task). */
OV_BRIDGE_EXPORT int ov_renpy_android_request_exit(unsigned code);
/* Any thread. */
OV_BRIDGE_EXPORT int ov_renpy_android_exit_requested(void);
/* Engine thread with a runtime: "initialize", "armOnStop", "finishOnPause" or "finishOnStop". */
OV_BRIDGE_EXPORT int ov_renpy_android_lifecycle_ack(const char *name);
/* Engine thread with a runtime: keyCode 4 (BACK) or 82 (MENU); target 0 leaves the key unhandled. */
OV_BRIDGE_EXPORT int ov_renpy_android_map_key(int keyCode, int target);
/* Engine thread with a runtime: the game's own audio pause, merged with system interruptions. */
OV_BRIDGE_EXPORT int ov_renpy_android_set_game_audio_paused(int paused);
/* Any thread. The root is copied into the calling thread's slot for index; it stays valid until
 * that thread asks for the same index again, or ends. */
OV_BRIDGE_EXPORT const char *ov_renpy_android_root_path(unsigned index);
/* root_path(9). */
OV_BRIDGE_EXPORT const char *ov_renpy_android_adapter_root(void);

#ifdef __cplusplus
}
#endif

#endif

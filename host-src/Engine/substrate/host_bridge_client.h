/* The substrate's side of the host bridge table: one forwarding operation per slot. Each forwards
 * to the bridge's slot when a bridge is bound and the slot is set, and otherwise gives the slot's
 * fixed answer (for example is_main_thread answers 0, so every main-thread-only entry answers 7
 * before init). Everything in the substrate reaches the bridge only through these.
 *
 * The bound copy is written only by OVRenPyAndroidSubstrateInitV1, which the bridge calls under its
 * substrate registry lock before any other substrate entry; afterwards it is read without locks
 * from any thread. Each slot keeps the thread rules of the bridge's own function. */
#ifndef OV_SUBSTRATE_HOST_BRIDGE_CLIENT_H
#define OV_SUBSTRATE_HOST_BRIDGE_CLIENT_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "ov_renpy/host_bridge.h"

/* Copies the first 280 bytes of a checked bridge table and marks the bridge bound. */
void host_bridge_bind(const OVRenPyAndroidHostBridgeV1 *bridge);

int host_bridge_is_main_thread(void);
int host_bridge_post_main_task(void *arg, void (*fn)(void *));
void host_bridge_drain_main_tasks(void);
void host_bridge_post_worker_task(void *arg, void (*fn)(void *));
/* The same, answering whether the task was handed over; a dropped task must not be counted as
 * pending by the caller. */
bool host_bridge_try_post_worker_task(void *arg, void (*fn)(void *));
int host_bridge_is_worker_thread(void);
double host_bridge_monotonic_seconds(void);
int host_bridge_open_url(const char *url);
int host_bridge_speak(const char *text, size_t length);
void host_bridge_stop_speech(void);
const char *host_bridge_preferred_locale(void);
int host_bridge_device_idiom(void);
void host_bridge_update_cursor(float x, float y, int visible);
void host_bridge_report_viewport(int width, int height, const int32_t rect[4]);
int host_bridge_activity_focused(void);
int host_bridge_activity_paused(void);
int host_bridge_is_speaking(void);
int host_bridge_haptic(double strength);
void host_bridge_first_frame(void);
void host_bridge_wakelock(int on);
int host_bridge_request_exit(unsigned code);
int host_bridge_exit_requested(void);
int host_bridge_lifecycle_ack(const char *name);
int host_bridge_map_key(int key_code, int target);
int host_bridge_set_game_audio_paused(int paused);
const char *host_bridge_root_path(unsigned index);
const char *host_bridge_adapter_root(void);
double host_bridge_display_dpi(void);
int64_t host_bridge_video_create(int fd, int64_t offset, int64_t length);
int host_bridge_video_state(int64_t handle);
const char *host_bridge_video_error(int64_t handle);
void host_bridge_video_stop(int64_t handle);

/* The operations above as a table of the bridge's shape (register_main_thread and set_text_input,
 * which the substrate never calls, are null); for the substrate's internal seams. */
const OVRenPyAndroidHostBridgeV1 *host_bridge_client_table(void);

#endif

/*
 * Keeps a private copy of the bridge's function table and forwards the substrate's calls through
 * it. Each wrapper looks the copy up at the moment of the call, so it can be called before a
 * bridge is bound: it then gives a fixed answer or does nothing, and starts forwarding once
 * host_bridge_bind has run. An empty slot in a bound table is treated the same way as no bridge.
 * The wrappers are also gathered in a constant table of the bridge's own shape.
 */
#include "host_bridge_client.h"

#include <stdatomic.h>
#include <string.h>

/* Written once by host_bridge_bind (under the bridge's substrate registry lock), then read-only;
 * the release store of the flag publishes the copy to every thread that sees it set. */
static OVRenPyAndroidHostBridgeV1 bound_bridge;
static atomic_bool bridge_bound;

/* The table is copied, so the caller's struct need not outlive this call, but the functions its
   slots point to must stay loaded. The source must hold at least OV_RENPY_HOST_BRIDGE_SIZE
   readable bytes; nothing is checked here. */
void host_bridge_bind(const OVRenPyAndroidHostBridgeV1 *bridge) {
  memcpy(&bound_bridge, bridge, OV_RENPY_HOST_BRIDGE_SIZE);
  /* Must stay after the copy: a thread that saw the flag first could call through a half-written
     slot. */
  atomic_store_explicit(&bridge_bound, true, memory_order_release);
}

/* The acquire load pairs with the release store in host_bridge_bind, so a non-null result points
   to a completely copied table. */
static const OVRenPyAndroidHostBridgeV1 *bridge(void) {
  return atomic_load_explicit(&bridge_bound, memory_order_acquire) ? &bound_bridge : NULL;
}

/* FORWARD(slot, unbound answer, arguments...): the slot's answer, or the fixed one. */
#define FORWARD(slot, fallback, ...)              \
  do {                                            \
    const OVRenPyAndroidHostBridgeV1 *b = bridge(); \
    if (b != NULL && b->slot != NULL) return b->slot(__VA_ARGS__); \
    return fallback;                              \
  } while (0)

/* For slots without a result: when nothing is bound or the slot is null, the call simply has no
   effect and the caller is not told. */
#define FORWARD_VOID(slot, ...)                   \
  do {                                            \
    const OVRenPyAndroidHostBridgeV1 *b = bridge(); \
    if (b != NULL && b->slot != NULL) b->slot(__VA_ARGS__); \
  } while (0)

int host_bridge_is_main_thread(void) { FORWARD(is_main_thread, 0); }
int host_bridge_post_main_task(void *arg, void (*fn)(void *)) {
  const OVRenPyAndroidHostBridgeV1 *b = bridge();
  if (b != NULL && b->post_main_task != NULL) return b->post_main_task(arg, fn);
  return 0; /* the task is dropped */
}
void host_bridge_drain_main_tasks(void) { FORWARD_VOID(drain_main_tasks); }
/* Discards the answer, so a caller that counts pending tasks or frees arg inside fn needs the try
   variant to learn of a drop. */
void host_bridge_post_worker_task(void *arg, void (*fn)(void *)) { (void)host_bridge_try_post_worker_task(arg, fn); }
/* True means only that the slot was called with the task, not that fn has run. On false fn will
   not be called, so arg still belongs to the caller. */
bool host_bridge_try_post_worker_task(void *arg, void (*fn)(void *)) {
  const OVRenPyAndroidHostBridgeV1 *b = bridge();
  if (b == NULL || b->post_worker_task == NULL) return false;
  b->post_worker_task(arg, fn);
  return true;
}
int host_bridge_is_worker_thread(void) { FORWARD(is_worker_thread, 0); }
double host_bridge_monotonic_seconds(void) { FORWARD(monotonic_seconds, 0.0); }
int host_bridge_open_url(const char *url) { FORWARD(open_url, 0, url); }
int host_bridge_speak(const char *text, size_t length) { FORWARD(speak, 0, text, length); }
void host_bridge_stop_speech(void) { FORWARD_VOID(stop_speech); }
/* The fallback is a string rather than null, unlike the two path lookups below, which answer null
   when unbound. */
const char *host_bridge_preferred_locale(void) { FORWARD(preferred_locale, "en"); }
int host_bridge_device_idiom(void) { FORWARD(device_idiom, 0); }
void host_bridge_update_cursor(float x, float y, int visible) { FORWARD_VOID(update_cursor, x, y, visible); }
void host_bridge_report_viewport(int width, int height, const int32_t rect[4]) {
  FORWARD_VOID(report_viewport, width, height, rect);
}
/* Unbound, the activity counts as focused and, in the next wrapper, as not paused, so a missing
   bridge does not look like an app in the background. */
int host_bridge_activity_focused(void) { FORWARD(activity_focused, 1); }
int host_bridge_activity_paused(void) { FORWARD(activity_paused, 0); }
int host_bridge_is_speaking(void) { FORWARD(is_speaking, 0); }
int host_bridge_haptic(double strength) { FORWARD(haptic, 0, strength); }
void host_bridge_first_frame(void) { FORWARD_VOID(first_frame); }
void host_bridge_wakelock(int on) { FORWARD_VOID(wakelock, on); }
int host_bridge_request_exit(unsigned code) { FORWARD(request_exit, 0, code); }
int host_bridge_exit_requested(void) { FORWARD(exit_requested, 0); }
int host_bridge_lifecycle_ack(const char *name) { FORWARD(lifecycle_ack, 0, name); }
int host_bridge_map_key(int key_code, int target) { FORWARD(map_key, 0, key_code, target); }
int host_bridge_set_game_audio_paused(int paused) { FORWARD(set_game_audio_paused, 0, paused); }
const char *host_bridge_root_path(unsigned index) { FORWARD(root_path, NULL, index); }
const char *host_bridge_adapter_root(void) { FORWARD(adapter_root, NULL); }
/* The fallback is non-zero, so a scale computed from it does not collapse to zero or divide by
   zero. */
double host_bridge_display_dpi(void) { FORWARD(display_dpi, 160.0); }
int64_t host_bridge_video_create(int fd, int64_t offset, int64_t length) {
  FORWARD(video_create, 0, fd, offset, length);
}
/* Unbound, the state is -1 and host_bridge_video_error gives a fixed text, so a caller that asks
   for the reason still gets a printable string. */
int host_bridge_video_state(int64_t handle) { FORWARD(video_state, -1, handle); }
const char *host_bridge_video_error(int64_t handle) { FORWARD(video_error, "Android video bridge unbound", handle); }
void host_bridge_video_stop(int64_t handle) { FORWARD_VOID(video_stop, handle); }

/* The slots hold the wrappers, not the bridge's functions, so the table can be handed out before
   the bind and follows it later. It must not itself be passed to host_bridge_bind: each wrapper
   would then forward to itself without end. */
static const OVRenPyAndroidHostBridgeV1 client_table = {
    .magic = OV_RENPY_HOST_BRIDGE_MAGIC,
    .version = OV_RENPY_HOST_BRIDGE_VERSION,
    .size = OV_RENPY_HOST_BRIDGE_SIZE,
    .register_main_thread = NULL,
    .is_main_thread = host_bridge_is_main_thread,
    .post_main_task = host_bridge_post_main_task,
    .drain_main_tasks = host_bridge_drain_main_tasks,
    .post_worker_task = host_bridge_post_worker_task,
    .is_worker_thread = host_bridge_is_worker_thread,
    .monotonic_seconds = host_bridge_monotonic_seconds,
    .open_url = host_bridge_open_url,
    .speak = host_bridge_speak,
    .stop_speech = host_bridge_stop_speech,
    .preferred_locale = host_bridge_preferred_locale,
    .device_idiom = host_bridge_device_idiom,
    .update_cursor = host_bridge_update_cursor,
    .set_text_input = NULL,
    .report_viewport = host_bridge_report_viewport,
    .activity_focused = host_bridge_activity_focused,
    .activity_paused = host_bridge_activity_paused,
    .is_speaking = host_bridge_is_speaking,
    .haptic = host_bridge_haptic,
    .first_frame = host_bridge_first_frame,
    .wakelock = host_bridge_wakelock,
    .request_exit = host_bridge_request_exit,
    .exit_requested = host_bridge_exit_requested,
    .lifecycle_ack = host_bridge_lifecycle_ack,
    .map_key = host_bridge_map_key,
    .set_game_audio_paused = host_bridge_set_game_audio_paused,
    .root_path = host_bridge_root_path,
    .adapter_root = host_bridge_adapter_root,
    .display_dpi = host_bridge_display_dpi,
    .video_create = host_bridge_video_create,
    .video_state = host_bridge_video_state,
    .video_error = host_bridge_video_error,
    .video_stop = host_bridge_video_stop,
};

const OVRenPyAndroidHostBridgeV1 *host_bridge_client_table(void) { return &client_table; }

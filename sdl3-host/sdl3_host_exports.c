/* The shim's exports for the engine bridge and the substrate: the bind with its operations table,
 * the viewport report and the audio reset, and the input reset the backend shares. */
#include <stdatomic.h>
#include <string.h>

#include "ov_renpy/sdl3_host.h"
#include "sdl3_host_state.h"

#define SDL3_HOST_EXPORT __attribute__((visibility("default")))

/* SDL counts audio subsystem references; a bounded loop empties the count without trusting it. */
enum { audio_quit_attempts = 64, mouse_buttons_released = 5 };

/* Raised by any thread's wake, lowered by the engine thread when it queues the wake event. */
static atomic_bool wake_signalled;

/* Any thread; never calls SDL, which the engine thread may be starting or quitting (the rules of
 * queues/engine_wake.h). The engine thread's watch turns the signal into the event. */
static void wake(void) { atomic_store(&wake_signalled, true); }

/* SDL shows its watches a poll sentinel each time it pumps inside the engine's event wait or poll,
 * on the pumping thread: a wake event queued then ends that wait at the pump. */
static bool watch_pumps(void *userdata, SDL_Event *event) {
  (void)userdata;
  if (event->type != SDL_EVENT_POLL_SENTINEL || !atomic_load_explicit(&wake_signalled, memory_order_relaxed))
    return true;
  if (!sdl3_on_main_thread() || !atomic_exchange(&wake_signalled, false)) return true;
  sdl3_push_typed_event(SDL_EVENT_USER);
  return true;
}

/* SDL forgets its watches when the engine quits its events: removing and adding again keeps one
 * registration whatever happened since. */
void sdl3_arm_wake(void) {
  if (!sdl3_events_ready()) return;
  OVRenPySDL3_RemoveEventWatch(watch_pumps, NULL);
  (void)OVRenPySDL3_AddEventWatch(watch_pumps, NULL);
}

void sdl3_reset_input(void) {
  if (!sdl3_state.main_loop_active) return;
  for (int scancode = 1; scancode < SDL3_HOST_SCANCODE_LIMIT; ++scancode) {
    if (!sdl3_state.held_keys[scancode]) continue;
    sdl3_state.held_keys[scancode] = 0;
    (void)OVRenPySDL3_OVRenPyKey(0, (SDL_Scancode)scancode, false);
  }
  const uint32_t held = sdl3_state.held_mouse_buttons | (sdl3_state.touch_down ? 1u : 0u);
  if (held != 0) {
    SDL_Window *window = sdl3_focus_window();
    for (int button = 1; button <= mouse_buttons_released; ++button)
      if (held & (1u << (button - 1))) (void)OVRenPySDL3_OVRenPyButton(0, window, (uint8_t)button, false);
  }
  sdl3_state.held_mouse_buttons = 0;
  sdl3_state.touch_down = false;
  sdl3_release_controllers();
}

static void display_size(int *width, int *height) {
  const SDL_DisplayMode *mode = OVRenPySDL3_GetCurrentDisplayMode(OVRenPySDL3_GetPrimaryDisplay());
  if (mode == NULL) return;
  if (width != NULL) *width = mode->w;
  if (height != NULL) *height = mode->h;
}

static void keep_audio_in_background(int keep) { OVRenPySDL3_OVRenPySetKeepAudioInBackground(keep != 0); }

static const OVRenPySDL3HostOps host_ops = {
    .wake = wake,
    .reset_input = sdl3_reset_input,
    .display_size = display_size,
    .audio_driver_name = OVRenPySDL3_GetCurrentAudioDriver,
    .keep_audio_in_background = keep_audio_in_background,
    .volume = OVRenPySDL3_OVRenPySetAudioVolume,
};

SDL3_HOST_EXPORT const OVRenPySDL3HostOps *OVRenPySDL3AndroidBind(const OVRenPyAndroidHostBridgeV1 *bridge) {
  if (bridge == NULL) return NULL;
  /* Only the size is checked, by its low 32 bits as every reader of the table does. */
  OVVersionedHeader header;
  memcpy(&header, bridge, sizeof header);
  if (header.size < OV_RENPY_HOST_BRIDGE_SIZE) return NULL;
  return sdl3_copy_bridge(bridge) ? &host_ops : NULL;
}

SDL3_HOST_EXPORT void OVRenPySDL3HostReportFrameViewport(int width, int height, const int viewport[4]) {
  /* The thread first: the state belongs to the engine thread. */
  if (!sdl3_on_main_thread() || !sdl3_state.main_loop_active || viewport == NULL) return;
  sdl3_arm_wake();
  const OVRenPyAndroidHostBridgeV1 *bridge = sdl3_bridge();
  if (bridge->report_viewport != NULL) bridge->report_viewport(width, height, viewport);
  if (bridge->drain_main_tasks != NULL) bridge->drain_main_tasks();
}

SDL3_HOST_EXPORT void OVRenPySDL3HostResetAudio(void) {
  if (!sdl3_on_main_thread() || !sdl3_state.main_loop_active) return;
  for (int i = 0; i < audio_quit_attempts && OVRenPySDL3_WasInit(SDL_INIT_AUDIO) != 0; ++i)
    OVRenPySDL3_QuitSubSystem(SDL_INIT_AUDIO);
}

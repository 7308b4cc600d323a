#include "sdl3_host_state.h"

#include <stdlib.h>
#include <string.h>

Sdl3BackendState sdl3_state;
_Atomic uint64_t sdl3_session_generation;

/* Written by bind on the engine thread, read on any thread. A copy that a reader may still hold is
 * never written again: a bind with different bytes publishes a fresh copy instead (the bridge
 * hands the same table every time, so in practice there is one). */
static _Atomic(const OVRenPyAndroidHostBridgeV1 *) bridge_copy;

const OVRenPyAndroidHostBridgeV1 *sdl3_bridge(void) { return atomic_load(&bridge_copy); }

/* Answers false when the copy cannot be made; the old copy then stays. */
bool sdl3_copy_bridge(const OVRenPyAndroidHostBridgeV1 *bridge) {
  const OVRenPyAndroidHostBridgeV1 *current = atomic_load(&bridge_copy);
  if (current != NULL && memcmp(current, bridge, OV_RENPY_HOST_BRIDGE_SIZE) == 0) return true;
  OVRenPyAndroidHostBridgeV1 *copy = malloc(sizeof *copy);
  if (copy == NULL) return false;
  memcpy(copy, bridge, OV_RENPY_HOST_BRIDGE_SIZE);
  atomic_store(&bridge_copy, copy);
  return true;
}

bool sdl3_on_main_thread(void) {
  const OVRenPyAndroidHostBridgeV1 *bridge = sdl3_bridge();
  return bridge != NULL && bridge->is_main_thread != NULL && bridge->is_main_thread() != 0;
}

SDL_Window *sdl3_focus_window(void) {
  SDL_Window *window = OVRenPySDL3_GetKeyboardFocus();
  return window != NULL ? window : OVRenPySDL3_GetMouseFocus();
}

bool sdl3_events_ready(void) { return OVRenPySDL3_WasInit(SDL_INIT_EVENTS) != 0; }

void sdl3_push_typed_event(uint32_t type) {
  if (!sdl3_events_ready()) return;
  SDL_Event event;
  memset(&event, 0, sizeof event);
  event.type = type;
  (void)OVRenPySDL3_PushEvent(&event);
}

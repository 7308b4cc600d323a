/* The virtual pointer: cursor reports to the host, pushed motion and buttons, the watch that hands
 * the pointer back to a real one, and host pointer events. */
#include <math.h>

#include "host_bridge_client.h"
#include "ov_renpy/runtime_codes.h"
#include "sdl2_backend_state.h"

void sdl2_pointer_position(int *x, int *y) {
  if (atomic_load(&sdl2_state.virtual_pointer_active)) {
    *x = sdl2_state.virtual_x;
    *y = sdl2_state.virtual_y;
  } else {
    SDL_GetMouseState(x, y);
  }
}

Uint32 sdl2_pointer_buttons(void) {
  if (atomic_load(&sdl2_state.virtual_pointer_active)) return atomic_load(&sdl2_state.virtual_buttons);
  return SDL_GetMouseState(NULL, NULL);
}

void sdl2_forget_virtual_pointer(void) {
  atomic_store(&sdl2_state.virtual_pointer_active, false);
  atomic_store(&sdl2_state.virtual_buttons, 0);
}

void sdl2_report_cursor(void) {
  SDL_Window *window = sdl2_focus_window();
  int x = 0, y = 0, w = 0, h = 0;
  sdl2_pointer_position(&x, &y);
  sdl2_window_size(window, &w, &h);
  float fx = w > 0 ? (float)x / (float)w : 0.0f;
  float fy = h > 0 ? (float)y / (float)h : 0.0f;
  host_bridge_update_cursor(fx, fy, w > 0 && h > 0 && sdl2_state.host_cursor_shown);
}

/* Any thread SDL delivers on: a real pointer takes over from the virtual one. */
static int SDLCALL watch_real_pointer(void *user, SDL_Event *event) {
  (void)user;
  if (atomic_load(&sdl2_state.pushing)) return 1;
  switch (event->type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: sdl2_forget_virtual_pointer(); break;
    default: break;
  }
  return 1;
}

/* SDL drops its watches when its event subsystem quits, and the engine quits and starts SDL again
 * on a display restart without telling anyone: the watch is put back before every push (removing
 * it first keeps it registered once). */
static void install_event_watch(void) {
  if (sdl2_state.event_watch_installed) SDL_DelEventWatch(watch_real_pointer, NULL);
  SDL_AddEventWatch(watch_real_pointer, NULL);
  sdl2_state.event_watch_installed = true;
}

void sdl2_remove_event_watch(void) {
  if (!sdl2_state.event_watch_installed) return;
  /* SDL drops its watches itself when its event subsystem quits. */
  if (sdl2_events_ready()) SDL_DelEventWatch(watch_real_pointer, NULL);
  sdl2_state.event_watch_installed = false;
}

static bool push_own(SDL_Event *event) {
  atomic_store(&sdl2_state.pushing, true);
  bool pushed = SDL_PushEvent(event) == 1;
  atomic_store(&sdl2_state.pushing, false);
  return pushed;
}

bool sdl2_push_motion(SDL_Window *window, int x, int y) {
  if (!sdl2_events_ready()) return false;
  install_event_watch();
  SDL_Event event = sdl2_new_event(SDL_MOUSEMOTION);
  event.motion.windowID = sdl2_window_id(window);
  event.motion.which = 0;
  event.motion.state = SDL_GetMouseState(NULL, NULL);
  event.motion.x = x;
  event.motion.y = y;
  if (atomic_load(&sdl2_state.virtual_pointer_active)) {
    event.motion.xrel = x - sdl2_state.virtual_x;
    event.motion.yrel = y - sdl2_state.virtual_y;
  }
  /* Recorded only once SDL took the event, so that the read-back shows a lost push. */
  if (!push_own(&event)) return false;
  sdl2_state.virtual_x = x;
  sdl2_state.virtual_y = y;
  atomic_store(&sdl2_state.virtual_pointer_active, true);
  return true;
}

bool sdl2_push_button(SDL_Window *window, bool pressed, Uint8 button) {
  if (!sdl2_events_ready()) return false;
  install_event_watch();
  int x = 0, y = 0;
  sdl2_pointer_position(&x, &y);
  SDL_Event event = sdl2_new_event(pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
  event.button.windowID = sdl2_window_id(window);
  event.button.which = 0;
  event.button.button = button;
  event.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  if (!push_own(&event)) return false;
  if (button >= 1 && button <= 31) {
    uint32_t bit = 1u << (button - 1);
    if (pressed)
      atomic_fetch_or(&sdl2_state.virtual_buttons, bit);
    else
      atomic_fetch_and(&sdl2_state.virtual_buttons, ~bit);
  }
  return true;
}

static bool unit_coordinate(float v) { return isfinite(v) && v >= 0.0f && v <= 1.0f; }

/* w times v, truncated toward zero, kept inside the window. */
static int pixel(float v, int extent) {
  int p = (int)((float)extent * v);
  if (p < 0) return 0;
  return p > extent - 1 ? extent - 1 : p;
}

int sdl2_send_pointer(const OVRenPyInputEventV1 *event) {
  if (!unit_coordinate(event->x) || !unit_coordinate(event->y) || event->code != 0) return OV_RENPY_STATUS_INVALID;
  SDL_Window *window = sdl2_focus_window();
  if (window == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  int w = 0, h = 0;
  sdl2_window_size(window, &w, &h);
  if (w <= 0 || h <= 0) return OV_RENPY_STATUS_FAILURE;
  int px = pixel(event->x, w), py = pixel(event->y, h);

  bool move = event->type == OV_RENPY_INPUT_POINTER_MOVE;
  bool down = event->type == OV_RENPY_INPUT_POINTER_DOWN;
  if (SDL_EventState(SDL_MOUSEMOTION, SDL_QUERY) != SDL_ENABLE) return OV_RENPY_STATUS_WRONG_STATE;
  if (!move && SDL_EventState(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, SDL_QUERY) != SDL_ENABLE)
    return OV_RENPY_STATUS_WRONG_STATE;

  sdl2_state.carry_valid = false;
  sdl2_state.host_cursor_shown = false;
  sdl2_report_cursor();
  sdl2_push_motion(window, px, py);
  int x = 0, y = 0;
  sdl2_pointer_position(&x, &y);
  if (x != px || y != py) return OV_RENPY_STATUS_FAILURE;
  if (move) return OV_RENPY_STATUS_OK;

  /* An extended button 1 held by the host keeps the button down across a touch release. */
  sdl2_state.touch_down = down;
  bool pressed = down || (sdl2_state.host_mouse_buttons & 1u) != 0;
  sdl2_push_button(window, pressed, SDL_BUTTON_LEFT);
  sdl2_pointer_position(&x, &y);
  bool held = (sdl2_pointer_buttons() & SDL_BUTTON_LMASK) != 0;
  return x == px && y == py && held == pressed ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_FAILURE;
}

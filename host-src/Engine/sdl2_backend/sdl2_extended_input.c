/* Extended input (controllers, relative pointer, mouse buttons, wheel) and the input reset that
 * releases everything the host still holds. */
#include <math.h>

#include "ov_renpy/runtime_codes.h"
#include "sdl2_backend_state.h"

#define WHEEL_LIMIT 100.0f
#define HOST_MOUSE_BUTTONS 3

/* Valid pixels are 0 to extent - 1: with an extent of 1280, 1279 passes unchanged, while 1280
   becomes 1279 and sets the flag. */
static int clamp_pixel(int v, int extent, bool *clamped) {
  *clamped = v < 0 || v > extent - 1;
  if (v < 0) return 0;
  return v > extent - 1 ? extent - 1 : v;
}

/* Takes motion as a fraction of the window, -1 to 1 on each axis, and turns it into an absolute
   position. Rounding loss is carried to the next call: at width 1000, steps of 0.0004 are 0.4
   pixel each, so the first moves 0 and keeps 0.4, and the second reaches 0.8, moves 1 and keeps
   -0.2. */
static int relative_motion(SDL_Window *window, float x, float y) {
  if (fabsf(x) > 1.0f || fabsf(y) > 1.0f) return OV_RENPY_STATUS_INVALID;
  int w = 0, h = 0;
  sdl2_window_size(window, &w, &h);
  if (w <= 0 || h <= 0) return OV_RENPY_STATUS_WRONG_STATE;
  int px = 0, py = 0;
  sdl2_pointer_position(&px, &py);
  /* The remainder applies only while nothing else moved the pointer since. */
  bool carry = sdl2_state.carry_valid && px == sdl2_state.last_relative_x && py == sdl2_state.last_relative_y;
  float fx = (float)w * x + (carry ? sdl2_state.carry_x : 0.0f);
  float fy = (float)h * y + (carry ? sdl2_state.carry_y : 0.0f);
  float dx = nearbyintf(fx), dy = nearbyintf(fy);
  bool clamped_x, clamped_y;
  int nx = clamp_pixel(px + (int)dx, w, &clamped_x);
  int ny = clamp_pixel(py + (int)dy, h, &clamped_y);
  /* At an edge the remainder is dropped, so pushing against the border stores nothing that would
     later shift the pointer. */
  sdl2_state.carry_x = clamped_x ? 0.0f : fx - dx;
  sdl2_state.carry_y = clamped_y ? 0.0f : fy - dy;
  /* The clamped position is stored, since that is what the next call should find if nothing else
     moved the pointer. */
  sdl2_state.last_relative_x = nx;
  sdl2_state.last_relative_y = ny;
  sdl2_state.carry_valid = true;
  sdl2_push_motion(window, nx, ny);
  sdl2_state.host_cursor_shown = true;
  sdl2_report_cursor();
  return OV_RENPY_STATUS_OK;
}

static int mouse_button(SDL_Window *window, int32_t button, float value) {
  if (button < 1 || button > HOST_MOUSE_BUTTONS || (value != 0.0f && value != 1.0f)) return OV_RENPY_STATUS_INVALID;
  uint32_t bit = 1u << (button - 1);
  bool held = value == 1.0f;
  bool was_held = (sdl2_state.host_mouse_buttons & bit) != 0;
  /* Updated even when no event goes out, so the mask shows what the host's mouse holds during a
     touch as well. Repeating the same state pushes nothing. */
  sdl2_state.host_mouse_buttons = held ? sdl2_state.host_mouse_buttons | bit : sdl2_state.host_mouse_buttons & ~bit;
  /* A touch owns button 1 while it is down. */
  if (held != was_held && !(button == 1 && sdl2_state.touch_down)) sdl2_push_button(window, held, (Uint8)button);
  sdl2_report_cursor();
  return OV_RENPY_STATUS_OK;
}

/* Whole wheel steps, half away from zero; a small non-zero value still makes one step. */
static Sint32 wheel_steps(float v) {
  /* For example, 0.3 gives 1, -2.5 gives -3 and 0 stays 0. */
  float r = roundf(v);
  if (r == 0.0f && v != 0.0f) return v > 0.0f ? 1 : -1;
  return (Sint32)r;
}

static int wheel(SDL_Window *window, float x, float y) {
  if (fabsf(x) > WHEEL_LIMIT || fabsf(y) > WHEEL_LIMIT) return OV_RENPY_STATUS_INVALID;
  if (sdl2_events_ready()) {
    SDL_Event event = sdl2_new_event(SDL_MOUSEWHEEL);
    event.wheel.windowID = sdl2_window_id(window);
    event.wheel.which = 0;
    event.wheel.x = wheel_steps(x);
    event.wheel.y = wheel_steps(y);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    /* The precise fields keep the unrounded amount: a y of 0.3 is sent as one whole step with
       preciseY 0.3. */
    event.wheel.preciseX = x;
    event.wheel.preciseY = y;
    SDL_PushEvent(&event);
  }
  sdl2_report_cursor();
  return OV_RENPY_STATUS_OK;
}

int sdl2_send_extended_input(const OVRenPyExtendedInputEventV1 *event) {
  /* A longer record is accepted, and only the known leading fields are read. */
  if (event == NULL || event->size < OV_RENPY_EXTENDED_INPUT_EVENT_SIZE || event->reserved != 0)
    return OV_RENPY_STATUS_INVALID;
  /* The range checks further on depend on this, because NaN compares false with any limit and
     would slip through them. */
  if (!isfinite(event->value) || !isfinite(event->x) || !isfinite(event->y)) return OV_RENPY_STATUS_INVALID;
  switch (event->type) {
    case OV_RENPY_EXT_CONTROLLER_ATTACH: return sdl2_attach_controller(event->device);
    case OV_RENPY_EXT_CONTROLLER_DETACH: return sdl2_detach_controller(event->device);
    case OV_RENPY_EXT_CONTROLLER_BUTTON: return sdl2_set_controller_button(event->device, event->control, event->value);
    case OV_RENPY_EXT_CONTROLLER_AXIS: return sdl2_set_controller_axis(event->device, event->control, event->value);
    case OV_RENPY_EXT_RESET_INPUT: sdl2_reset_input(); return OV_RENPY_STATUS_OK;
    case OV_RENPY_EXT_RELATIVE_MOTION:
    case OV_RENPY_EXT_MOUSE_BUTTON:
    case OV_RENPY_EXT_WHEEL: break;
    default: return OV_RENPY_STATUS_INVALID;
  }
  /* Controller events and the reset have returned by now; only the pointer kinds need a window to
     act on. */
  SDL_Window *window = sdl2_focus_window();
  if (window == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  if (event->type == OV_RENPY_EXT_RELATIVE_MOTION) return relative_motion(window, event->x, event->y);
  if (event->type == OV_RENPY_EXT_MOUSE_BUTTON) return mouse_button(window, event->control, event->value);
  return wheel(window, event->x, event->y);
}

void sdl2_release_buttons_and_keys(void) {
  SDL_Window *window = sdl2_focus_window();
  /* A button is up in the engine only once it got the release: whoever holds it (a touch, an
   * extended button, or a push the backend made), it is released here. */
  uint32_t held = sdl2_state.host_mouse_buttons | (atomic_load(&sdl2_state.virtual_buttons) & 7u);
  if (sdl2_state.touch_down) held |= 1u;
  /* Each button is released once, however many holders it has: extended button 2 plus a touch
     gives a mask of 3, so buttons 1 and 2 go up. */
  for (Uint8 button = 1; button <= HOST_MOUSE_BUTTONS; ++button)
    if (held & (1u << (button - 1))) sdl2_push_button(window, false, button);
  sdl2_state.host_mouse_buttons = 0;
  sdl2_state.touch_down = false;
  sdl2_state.carry_valid = false;
  sdl2_state.carry_x = sdl2_state.carry_y = 0.0f;
  for (int s = 1; s < SDL2_SCANCODE_LIMIT; ++s) {
    /* Both records count: a key may be held by the host without a push having gone out, or pushed
       down without the host holding it. sdl2_push_key clears keys_down itself. */
    if (!sdl2_state.host_keys[s] && !sdl2_state.keys_down[s]) continue;
    sdl2_push_key((SDL_Scancode)s, false);
    sdl2_state.host_keys[s] = 0;
  }
}

/* Unlike sdl2_backend_release_held_input, this also detaches the controllers and withdraws the
   host cursor. */
void sdl2_reset_input(void) {
  sdl2_state.host_cursor_shown = false;
  sdl2_report_cursor();
  sdl2_release_controllers();
  sdl2_release_buttons_and_keys();
}

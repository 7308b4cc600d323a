/* Extended input: controllers (sdl3_controllers.c), relative pointer, mouse buttons, wheel and the
 * input reset. */
#include <math.h>

#include "ov_renpy/runtime_codes.h"
#include "sdl3_host_state.h"

#define MOUSE_BUTTON_MAX 3
#define WHEEL_LIMIT 100.0f

static bool is_switch_value(float value) { return value == 0.0f || value == 1.0f; }

static float clampf(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

/* The event's x and y are signed fractions of the window's size, at most one whole window per
   event. In an 800-pixel-wide window with the mouse at 300, x = 0.25 moves it to 300 + 200 = 500. */
static int relative_motion(SDL_Window *window, const OVRenPyExtendedInputEventV1 *event) {
  if (fabsf(event->x) > 1.0f || fabsf(event->y) > 1.0f) return OV_RENPY_STATUS_INVALID;
  int width = 0, height = 0;
  if (!OVRenPySDL3_GetWindowSize(window, &width, &height) || width <= 0 || height <= 0)
    return OV_RENPY_STATUS_WRONG_STATE;
  float mouse_x = 0.0f, mouse_y = 0.0f;
  (void)OVRenPySDL3_GetMouseState(&mouse_x, &mouse_y);
  /* Stopping at width - 1 keeps the result on a real pixel: from 700 in the same window, a step of
     0.25 gives 900, which becomes 799. */
  const float x = clampf(mouse_x + event->x * (float)width, 0.0f, (float)(width - 1));
  const float y = clampf(mouse_y + event->y * (float)height, 0.0f, (float)(height - 1));
  (void)OVRenPySDL3_OVRenPyMotion(sdl3_time_ns(event->time_ms), window, x, y);
  const OVRenPyAndroidHostBridgeV1 *bridge = sdl3_bridge();
  /* The host's cursor takes window fractions, computed from the clamped position, so it stops at
     the edge together with SDL's pointer. */
  if (bridge != NULL && bridge->update_cursor != NULL) bridge->update_cursor(x / (float)width, y / (float)height, 1);
  return OV_RENPY_STATUS_OK;
}

/* A touch counts as button 1, so a finger and an injected mouse button share one pressed state, in
   the same bit layout as held_mouse_buttons. */
static uint32_t pressed_buttons(void) { return sdl3_state.held_mouse_buttons | (sdl3_state.touch_down ? 1u : 0u); }

static int mouse_button(SDL_Window *window, const OVRenPyExtendedInputEventV1 *event) {
  if (event->control < 1 || event->control > MOUSE_BUTTON_MAX || !is_switch_value(event->value))
    return OV_RENPY_STATUS_INVALID;
  const uint32_t bit = 1u << (event->control - 1);
  /* Comparing the combined state before and after sends SDL only real changes. If a touch is down,
     pressing button 1 sets its bit but injects nothing, and releasing it injects nothing either
     while the touch lasts. */
  const bool was_pressed = (pressed_buttons() & bit) != 0;
  if (event->value == 1.0f) {
    sdl3_state.held_mouse_buttons |= bit;
  } else {
    sdl3_state.held_mouse_buttons &= ~bit;
  }
  const bool pressed = (pressed_buttons() & bit) != 0;
  if (pressed != was_pressed)
    (void)OVRenPySDL3_OVRenPyButton(sdl3_time_ns(event->time_ms), window, (uint8_t)event->control, pressed);
  return OV_RENPY_STATUS_OK;
}

static int wheel(SDL_Window *window, const OVRenPyExtendedInputEventV1 *event) {
  if (fabsf(event->x) > WHEEL_LIMIT || fabsf(event->y) > WHEEL_LIMIT) return OV_RENPY_STATUS_INVALID;
  (void)OVRenPySDL3_OVRenPyWheel(sdl3_time_ns(event->time_ms), window, event->x, event->y);
  return OV_RENPY_STATUS_OK;
}

int sdl3_send_extended_input(const OVRenPyExtendedInputEventV1 *event) {
  sdl3_arm_wake();
  if (event == NULL || event->size < OV_RENPY_EXTENDED_INPUT_EVENT_SIZE || event->reserved != 0)
    return OV_RENPY_STATUS_INVALID;
  /* This must come before the range checks below: a NaN makes every greater-than comparison false
     and would pass them. */
  if (!isfinite(event->value) || !isfinite(event->x) || !isfinite(event->y)) return OV_RENPY_STATUS_INVALID;
  /* Handled ahead of the window check, so a reset works even when no window has focus. It answers
     OK also when the main loop is inactive and nothing is released. */
  if (event->type == OV_RENPY_EXT_RESET_INPUT) {
    sdl3_reset_input();
    return OV_RENPY_STATUS_OK;
  }
  SDL_Window *window = sdl3_focus_window();
  if (!sdl3_state.main_loop_active || window == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  switch (event->type) {
    case OV_RENPY_EXT_CONTROLLER_BUTTON: return sdl3_set_controller_button(event->device, event->control, event->value);
    case OV_RENPY_EXT_CONTROLLER_AXIS: return sdl3_set_controller_axis(event->device, event->control, event->value);
    case OV_RENPY_EXT_CONTROLLER_DETACH: return sdl3_detach_controller(event->device);
    case OV_RENPY_EXT_CONTROLLER_ATTACH: return sdl3_attach_controller(event->device);
    case OV_RENPY_EXT_RELATIVE_MOTION: return relative_motion(window, event);
    case OV_RENPY_EXT_MOUSE_BUTTON: return mouse_button(window, event);
    case OV_RENPY_EXT_WHEEL: return wheel(window, event);
    default: return OV_RENPY_STATUS_INVALID;
  }
}

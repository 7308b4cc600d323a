/* Pointer, key, host-command and text input, injected through the SDL 3 build's additions. */
#include <math.h>
#include <string.h>

#include "ov_renpy/runtime_codes.h"
#include "sdl3_host_state.h"

/* Counted in bytes without the terminator, so the local buffer in sdl3_send_text has one more. */
#define TEXT_LIMIT 4096u
#define SCANCODE_S 22

static bool unit_interval(float v) { return isfinite(v) && v >= 0.0f && v <= 1.0f; }

/* Button 1 has two sources, the touch and the extended mouse button, and stays pressed until both
   are up. */
static bool button_1_pressed(void) { return sdl3_state.touch_down || (sdl3_state.held_mouse_buttons & 1u) != 0; }

static int send_pointer(SDL_Window *window, const OVRenPyInputEventV1 *event) {
  if (event->code != 0) return OV_RENPY_STATUS_INVALID;
  int width = 0, height = 0;
  if (!OVRenPySDL3_GetWindowSize(window, &width, &height) || width <= 0 || height <= 0)
    return OV_RENPY_STATUS_INVALID;
  if (!unit_interval(event->x) || !unit_interval(event->y)) return OV_RENPY_STATUS_INVALID;
  const uint64_t time = sdl3_time_ns(event->time_ms);
  /* An x of exactly 1.0 would land one past the last pixel: 800 in an 800-pixel window becomes
     799. No lower clamp is needed because unit_interval has refused negatives. */
  const float x = fminf(event->x * (float)width, (float)(width - 1));
  const float y = fminf(event->y * (float)height, (float)(height - 1));
  (void)OVRenPySDL3_OVRenPyMotion(time, window, x, y);
  /* The motion goes in before the button, so a press or release happens at the new position. */
  const bool was_pressed = button_1_pressed();
  /* A move leaves the touch as it was; up and cancel both end it. A repeated down changes nothing
     here, so no second press is injected. */
  if (event->type != OV_RENPY_INPUT_POINTER_MOVE) sdl3_state.touch_down = event->type == OV_RENPY_INPUT_POINTER_DOWN;
  const bool pressed = button_1_pressed();
  if (pressed != was_pressed) (void)OVRenPySDL3_OVRenPyButton(time, window, 1, pressed);
  return OV_RENPY_STATUS_OK;
}

static int send_key(const OVRenPyInputEventV1 *event) {
  /* The code indexes held_keys, so the range check guards the array. Zero is refused too, matching
     the reset, which starts its scan at 1. */
  if (event->code < 1 || event->code >= SDL3_HOST_SCANCODE_LIMIT) return OV_RENPY_STATUS_INVALID;
  const bool down = event->type == OV_RENPY_INPUT_KEY_DOWN;
  /* The record changes before the injection, so a failed key still counts as held or released. */
  sdl3_state.held_keys[event->code] = down;
  return OVRenPySDL3_OVRenPyKey(sdl3_time_ns(event->time_ms), (SDL_Scancode)event->code, down)
             ? OV_RENPY_STATUS_OK
             : OV_RENPY_STATUS_INVALID;
}

/* A full press and release with one timestamp. If the press fails, the key stays recorded as held,
   and the next input reset sends its release. */
static int tap_s_key(uint64_t time) {
  sdl3_state.held_keys[SCANCODE_S] = 1;
  if (!OVRenPySDL3_OVRenPyKey(time, SCANCODE_S, true)) return OV_RENPY_STATUS_FAILURE;
  sdl3_state.held_keys[SCANCODE_S] = 0;
  return OVRenPySDL3_OVRenPyKey(time, SCANCODE_S, false) ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_FAILURE;
}

static int send_host_command(SDL_Window *window, const OVRenPyInputEventV1 *event) {
  switch (event->code) {
    case OV_RENPY_HOST_COMMAND_TAP_KEY_22: return tap_s_key(sdl3_time_ns(event->time_ms));
    case OV_RENPY_HOST_COMMAND_BEGIN_TEXT:
      return OVRenPySDL3_StartTextInput(window) ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_FAILURE;
    default: return OV_RENPY_STATUS_INVALID;
  }
}

int sdl3_send_input(const OVRenPyInputEventV1 *event) {
  sdl3_arm_wake();
  if (event == NULL) return OV_RENPY_STATUS_INVALID;
  SDL_Window *window = sdl3_focus_window();
  /* Focus is looked up for each event, and without a focused window even key events are refused,
     though send_key takes no window. */
  if (window == NULL || !sdl3_state.main_loop_active) return OV_RENPY_STATUS_WRONG_STATE;
  switch (event->type) {
    case OV_RENPY_INPUT_POINTER_DOWN:
    case OV_RENPY_INPUT_POINTER_MOVE:
    case OV_RENPY_INPUT_POINTER_UP:
    case OV_RENPY_INPUT_POINTER_CANCEL: return send_pointer(window, event);
    case OV_RENPY_INPUT_KEY_DOWN:
    case OV_RENPY_INPUT_KEY_UP: return send_key(event);
    case OV_RENPY_INPUT_HOST_COMMAND: return send_host_command(window, event);
    default: return OV_RENPY_STATUS_INVALID;
  }
}

int sdl3_send_text(const char *utf8, uint32_t length) {
  sdl3_arm_wake();
  /* Text that is too long is refused whole, not cut, so no UTF-8 sequence is split here. */
  if (utf8 == NULL || length < 1 || length > TEXT_LIMIT) return OV_RENPY_STATUS_INVALID;
  SDL_Window *window = sdl3_focus_window();
  if (window == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  /* The caller need not send the begin-text command first. A failed start is ignored and the text
     is still injected. */
  if (!OVRenPySDL3_TextInputActive(window)) (void)OVRenPySDL3_StartTextInput(window);
  char text[TEXT_LIMIT + 1];
  memcpy(text, utf8, length);
  /* The caller's bytes need no terminator, as length alone bounds the copy; the injection call
     takes no length, so one is added here. */
  text[length] = '\0';
  (void)OVRenPySDL3_OVRenPyText(text);
  return OV_RENPY_STATUS_OK;
}

/* Host keys: pushed key events with the modifier state SDL would have, and their read-back. */
#include "ov_renpy/runtime_codes.h"
#include "sdl2_backend_state.h"

#define TAPPED_SCANCODE 22 /* SDL_SCANCODE_S */

/* Relies on SDL numbering the eight modifier keys in a row from left Ctrl to right GUI, in the
   table's order: right Shift is offset 5, which gives KMOD_RSHIFT. */
static SDL_Keymod modifier_of(SDL_Scancode s) {
  static const SDL_Keymod held[8] = {KMOD_LCTRL, KMOD_LSHIFT, KMOD_LALT, KMOD_LGUI,
                                     KMOD_RCTRL, KMOD_RSHIFT, KMOD_RALT, KMOD_RGUI};
  return s >= SDL_SCANCODE_LCTRL && s <= SDL_SCANCODE_RGUI ? held[s - SDL_SCANCODE_LCTRL] : KMOD_NONE;
}

static SDL_Keymod lock_of(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_CAPSLOCK: return KMOD_CAPS;
    case SDL_SCANCODE_NUMLOCKCLEAR: return KMOD_NUM;
    case SDL_SCANCODE_SCROLLLOCK: return KMOD_SCROLL;
    default: return KMOD_NONE;
  }
}

bool sdl2_push_key(SDL_Scancode s, bool down) {
  if (!sdl2_events_ready()) return false;
  /* Must be read before the next line overwrites the record. The index is not checked here, so
     callers pass a scancode below the limit. */
  bool repeat = down && sdl2_state.keys_down[s];
  sdl2_state.keys_down[s] = down;
  unsigned mod = SDL_GetModState();
  SDL_Keymod bit = modifier_of(s);
  if (bit != KMOD_NONE) mod = down ? mod | bit : mod & ~(unsigned)bit;
  /* Locks flip on a fresh press only: Caps Lock down, up, down goes on, stays on, then off.
     Auto-repeat would otherwise toggle it. */
  if (down && !repeat) mod ^= lock_of(s);
  /* SDL does not update its modifier state from pushed events, so it is set by hand before the
     event goes out. */
  SDL_SetModState((SDL_Keymod)mod);

  SDL_Event event = sdl2_new_event(down ? SDL_KEYDOWN : SDL_KEYUP);
  event.key.windowID = sdl2_window_id(sdl2_keyboard_focus());
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat;
  event.key.keysym.scancode = s;
  event.key.keysym.sym = SDL_GetKeyFromScancode(s);
  event.key.keysym.mod = (Uint16)mod;
  return SDL_PushEvent(&event) == 1;
}

/* The key counts as down while the backend pushed it down; otherwise SDL's keyboard state decides.
 * *known is false when SDL has no keyboard state. */
static bool key_reads_down(SDL_Scancode s, bool *known) {
  int count = 0;
  const Uint8 *keys = SDL_GetKeyboardState(&count);
  *known = keys != NULL && (int)s < count;
  if (sdl2_state.keys_down[s]) return true;
  return *known && keys[s] != 0;
}

static bool valid_scancode(int32_t s) { return s >= 1 && s < SDL2_SCANCODE_LIMIT; }

int sdl2_send_key(int32_t scancode, bool down) {
  if (!valid_scancode(scancode)) return OV_RENPY_STATUS_INVALID;
  SDL_Scancode s = (SDL_Scancode)scancode;
  /* Recorded before the push, so a later release covers the key even if the push fails. */
  sdl2_state.host_keys[s] = down;
  sdl2_push_key(s, down);
  bool known;
  /* The status comes from the read-back, not the push: a key-up fails if SDL's own keyboard state
     still shows the key down. */
  return key_reads_down(s, &known) == down ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_FAILURE;
}

int sdl2_tap_key_22(void) {
  SDL_Scancode s = (SDL_Scancode)TAPPED_SCANCODE;
  bool known;
  sdl2_state.host_keys[s] = 1;
  sdl2_push_key(s, true);
  if (!key_reads_down(s, &known) || !known) return OV_RENPY_STATUS_FAILURE;
  sdl2_state.host_keys[s] = 0;
  sdl2_push_key(s, false);
  if (key_reads_down(s, &known) || !known) return OV_RENPY_STATUS_FAILURE;
  return OV_RENPY_STATUS_OK;
}

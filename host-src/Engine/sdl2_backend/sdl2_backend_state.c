/*
 * Holds the one state instance the backend's parts share, with the focus, window and event helpers
 * they build on. Focus queries go through a replaceable pair of functions, so a test and the real
 * driver use the same paths. Held input is released before the keyboard reset, because the reset
 * wipes the records the release reads.
 */
#include "sdl2_backend_state.h"

#include <string.h>

#include "sdl2_backend.h"
#include "sdl2_backend_seams.h"

Sdl2BackendState sdl2_state;

/* Main thread: written by the seam, read by every focus query. */
static Sdl2FocusSource focus_source = {SDL_GetMouseFocus, SDL_GetKeyboardFocus};

void sdl2_backend_set_focus_source(const Sdl2FocusSource *source) {
  if (source != NULL) {
    focus_source = *source;
  } else {
    focus_source.mouse_focus = SDL_GetMouseFocus;
    focus_source.keyboard_focus = SDL_GetKeyboardFocus;
  }
}

SDL_Window *sdl2_mouse_focus(void) { return focus_source.mouse_focus(); }
SDL_Window *sdl2_keyboard_focus(void) { return focus_source.keyboard_focus(); }

SDL_Window *sdl2_focus_window(void) {
  SDL_Window *window = sdl2_mouse_focus();
  return window != NULL ? window : sdl2_keyboard_focus();
}

void sdl2_window_size(SDL_Window *window, int *w, int *h) {
  *w = 0;
  *h = 0;
  if (window != NULL) SDL_GetWindowSize(window, w, h);
}

Uint32 sdl2_window_id(SDL_Window *window) { return window != NULL ? SDL_GetWindowID(window) : 0; }

bool sdl2_events_ready(void) { return SDL_WasInit(SDL_INIT_EVENTS) != 0; }

SDL_Event sdl2_new_event(Uint32 type) {
  SDL_Event event;
  /* Zeroing the whole union first means that a field the caller leaves unset reads as 0, not as
     stack contents. */
  memset(&event, 0, sizeof event);
  event.type = type;
  event.common.timestamp = SDL_GetTicks();
  return event;
}

void sdl2_backend_release_held_input(void) {
  sdl2_release_buttons_and_keys();
  sdl2_backend_reset_keyboard();
}

void sdl2_backend_reset_keyboard(void) {
  sdl2_forget_virtual_pointer();
  memset(sdl2_state.keys_down, 0, sizeof sdl2_state.keys_down);
  SDL_SetModState(KMOD_NONE);
}

/* Where the backend learns SDL's focus windows. SDL's dummy and offscreen video drivers never
 * give a window focus, so a test that drives the backend headless names the focused window here.
 * Nothing in the product calls it. Main thread. */
#ifndef OV_SDL2_BACKEND_SEAMS_H
#define OV_SDL2_BACKEND_SEAMS_H

#include <SDL.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Sdl2FocusSource {
  SDL_Window *(*mouse_focus)(void);
  SDL_Window *(*keyboard_focus)(void);
} Sdl2FocusSource;

/* Copies the source; null restores SDL's own focus queries. */
void sdl2_backend_set_focus_source(const Sdl2FocusSource *source);

#ifdef __cplusplus
}
#endif

#endif

/* What a 7.x engine leaves open in the SDL 1.2 core, in C: the core's headers do not compile as
 * C++. */
#include <SDL.h>

#include "sdl1_core_session.h"

int sdl1_core_open_video_and_audio(void) {
  /* The audio subsystem only: the device stays with the layer's AAudio output. */
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE) != 0) return -1;
  if (SDL_SetVideoMode(320, 200, 0, SDL_OPENGL) == NULL) return -2;
  return 0;
}

unsigned sdl1_core_was_init(void) { return SDL_WasInit(0); }

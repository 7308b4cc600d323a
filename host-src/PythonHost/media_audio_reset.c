/*
 * Runs the media cleanup first, then empties the audio reference count of each SDL present,
 * keeping only the cleanup's status as the answer.
 */
#include "media_audio_reset.h"

#include <SDL.h>

#include "module_set_binding.h"
#include "sdl1_host_hooks.h"
#include "sdl3_host_hooks.h"

/* SDL counts audio subsystem references; a bounded loop empties the count without trusting it. */
enum { audio_quit_attempts = 64 };

int media_audio_reset(void) {
  int status = selected_module_set_media_cleanup();
  /* Each quit drops one reference: a count of 3 takes three rounds. */
  for (int i = 0; i < audio_quit_attempts && SDL_WasInit(SDL_INIT_AUDIO) != 0; ++i) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_AudioQuit();
#if OV_WITH_SDL1_HOST
  for (int i = 0; i < audio_quit_attempts && OVRenPySDL1_SDL_WasInit(OV_SDL1_INIT_AUDIO) != 0; ++i)
    OVRenPySDL1_SDL_QuitSubSystem(OV_SDL1_INIT_AUDIO);
  OVRenPySDL1_SDL_AudioQuit();
#endif
#if OV_WITH_SDL3_HOST
  if (OVRenPySDL3HostResetAudio != NULL) OVRenPySDL3HostResetAudio();
#endif
  return status;
}

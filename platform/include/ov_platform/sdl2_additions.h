/* Stand-in for the three entry points that the application's SDL 2 build adds to SDL 2.
 *
 * Linked beside Debian's SDL 2. On the device they feed the build's Android audio driver, which
 * this machine does not have; here they record what they were given (see
 * <ov_platform/sdl2_additions_control.h>). Pausing and resuming audio devices at an interruption
 * is the caller's job, done through SDL 2's own calls. All three may be called from any thread,
 * also before SDL's audio is open, and return nothing. */
#ifndef OV_PLATFORM_SDL2_ADDITIONS_H
#define OV_PLATFORM_SDL2_ADDITIONS_H

#include "SDL_stdinc.h"

#include "begin_code.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Output volume from 0 to 1. */
extern DECLSPEC void SDLCALL SDL_OVRenPySetAudioVolume(float volume);
/* Whether audio keeps playing while the application is in the background. */
extern DECLSPEC void SDLCALL SDL_OVRenPySetKeepAudioInBackground(SDL_bool keep);
/* Non-zero while the system has interrupted audio output. */
extern DECLSPEC void SDLCALL SDL_OVRenPySetAudioInterrupted(int interrupted);

#ifdef __cplusplus
}
#endif
#include "close_code.h"

#endif

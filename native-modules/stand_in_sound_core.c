#include "ov_renpy_modules/stand_in_sound_core.h"

#include <stdbool.h>

#include "engine_sound_core.h"
#include "module_set_family.h"

/* Engine main thread only, like the engine's sound core. */
OV_MODULES_EXPORT SDL_mutex *name_mutex;
static bool initialised;
static OvStandInSoundCoreCalls calls;

OV_MODULES_EXPORT void RPS_init(int freq, int stereo, int samples, int status, int equal_mono, int linear_fades) {
  (void)freq, (void)stereo, (void)samples, (void)status, (void)equal_mono, (void)linear_fades;
  name_mutex = SDL_CreateMutex();
  initialised = true;
}

OV_MODULES_EXPORT void RPS_quit(void) {
  ++calls.quit;
  if (!initialised) return;
  ++calls.device_closes;
  initialised = false;
}

OV_MODULES_EXPORT void RPS_periodic(void) { ++calls.periodic; }

OV_MODULES_EXPORT OvStandInSoundCoreCalls ov_stand_in_sound_core_calls(void) { return calls; }

/* What the module set calls of the engine's sound core, which is linked into the same library. */
#ifndef OV_ENGINE_SOUND_CORE_H
#define OV_ENGINE_SOUND_CORE_H

#include <SDL.h>

/* Engine main thread. Pauses audio, stops every channel and closes the device when the core was
 * initialised; otherwise nothing. */
void RPS_quit(void);
/* Closes the streams that stopped channels left behind. */
void RPS_periodic(void);
/* Created at each initialisation; the teardown hook destroys it. */
extern SDL_mutex *name_mutex;

#endif

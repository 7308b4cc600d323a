/* The project's stand-in for the engine's sound core (the engine's compiled sound core is not
 * available here): it opens no device; its channels play streams of the movie decoder, a stopped
 * channel leaves its stream for the next RPS_periodic to close, as the engine's does, and it
 * records what was called. Engine main thread only. */
#ifndef OV_STAND_IN_SOUND_CORE_H
#define OV_STAND_IN_SOUND_CORE_H

#include <SDL.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OvStandInSoundCoreCalls {
  long quit;           /* RPS_quit calls */
  long device_closes;  /* RPS_quit calls that found the core initialised */
  long periodic;       /* RPS_periodic calls */
  long plays;          /* streams RPS_play started */
  long streams_closed; /* streams RPS_periodic closed */
} OvStandInSoundCoreCalls;

/* Marks the core initialised, creates its name mutex and initialises the movie decoder, as the
 * engine's initialisation does. */
void RPS_init(int freq, int stereo, int samples, int status, int equal_mono, int linear_fades);
/* Stops the channel's stream (if any) and plays rw (owned from here on) on it. 0, or -1 when the
 * core is not initialised, the channel is out of range or the stream could not be opened. */
int RPS_play(int channel, SDL_RWops *rw, const char *name);
/* The channel's stream is left for RPS_periodic to close. */
void RPS_stop(int channel);
OvStandInSoundCoreCalls ov_stand_in_sound_core_calls(void);

#ifdef __cplusplus
}
#endif

#endif

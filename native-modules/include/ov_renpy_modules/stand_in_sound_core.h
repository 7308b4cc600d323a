/* The project's stand-in for the engine's sound core (the engine's compiled sound core is not
 * available here): it opens no device, it only keeps the state the module set's teardown relies
 * on and records what was called. Engine main thread only. */
#ifndef OV_STAND_IN_SOUND_CORE_H
#define OV_STAND_IN_SOUND_CORE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OvStandInSoundCoreCalls {
  long quit;          /* RPS_quit calls */
  long device_closes; /* RPS_quit calls that found the core initialised */
  long periodic;      /* RPS_periodic calls */
} OvStandInSoundCoreCalls;

/* Marks the core initialised and creates its name mutex, as the engine's initialisation does. */
void RPS_init(int freq, int stereo, int samples, int status, int equal_mono, int linear_fades);
OvStandInSoundCoreCalls ov_stand_in_sound_core_calls(void);

#ifdef __cplusplus
}
#endif

#endif

/*
 * Keeps up to one decoding stream on each of eight channels and hands the streams' life cycle to
 * the movie decoder. RPS_init has to come before RPS_play, which first stops whatever the channel
 * held. Stopping normally just moves the stream to the dying list, and RPS_periodic closes what is
 * there, so it must keep being called.
 */
#include "ov_renpy_modules/stand_in_sound_core.h"

#include <stdbool.h>
#include <stdlib.h>

#include "engine_sound_core.h"
#include "module_set_family.h"
#include "ov_renpy_modules/stand_in_movie_decoder.h"

enum { CHANNELS = 8 };

/* A stream a stopped channel left behind, closed by the next RPS_periodic. */
typedef struct DyingStream {
  struct DyingStream *next;
  MediaState *stream;
} DyingStream;

/* Engine main thread only, like the engine's sound core. */
OV_MODULES_EXPORT SDL_mutex *name_mutex;
static bool initialised;
static MediaState *playing[CHANNELS];
static DyingStream *dying;
static OvStandInSoundCoreCalls calls;

OV_MODULES_EXPORT void RPS_init(int freq, int stereo, int samples, int status, int equal_mono, int linear_fades) {
  (void)stereo, (void)samples, (void)linear_fades;
  name_mutex = SDL_CreateMutex();
  media_init(freq, status, equal_mono);
  initialised = true;
}

OV_MODULES_EXPORT void RPS_stop(int channel) {
  if (channel < 0 || channel >= CHANNELS || playing[channel] == NULL) return;
  DyingStream *entry = malloc(sizeof *entry);
  if (entry == NULL) {
    /* With no memory for a list entry the stream is closed right away, so it is not lost. */
    media_close(playing[channel]);
  } else {
    *entry = (DyingStream){dying, playing[channel]};
    dying = entry;
  }
  playing[channel] = NULL;
}

OV_MODULES_EXPORT int RPS_play(int channel, SDL_RWops *rw, const char *name) {
  if (!initialised || channel < 0 || channel >= CHANNELS) {
    /* Owns rw even when refusing, like media_open. */
    SDL_RWclose(rw);
    return -1;
  }
  RPS_stop(channel);
  MediaState *stream = media_open(rw, name);
  if (stream == NULL) return -1;
  media_start(stream);
  playing[channel] = stream;
  ++calls.plays;
  return 0;
}

OV_MODULES_EXPORT void RPS_quit(void) {
  ++calls.quit;
  if (!initialised) return;
  /* The streams are still open after this; RPS_periodic closes them even when no longer
     initialised. */
  for (int channel = 0; channel < CHANNELS; ++channel) RPS_stop(channel);
  ++calls.device_closes;
  initialised = false;
}

OV_MODULES_EXPORT void RPS_periodic(void) {
  ++calls.periodic;
  while (dying != NULL) {
    DyingStream *entry = dying;
    dying = entry->next;
    media_close(entry->stream);
    free(entry);
    ++calls.streams_closed;
  }
}

OV_MODULES_EXPORT OvStandInSoundCoreCalls ov_stand_in_sound_core_calls(void) { return calls; }

/* The media audio reset at session boundaries: the selected module set's media cleanup, then SDL's
 * audio subsystem quit for good, then the SDL 3 host's audio reset where that host is present.
 * The audio steps always run, whatever the cleanup answered. Engine main thread. */
#ifndef OV_PYTHONHOST_MEDIA_AUDIO_RESET_H
#define OV_PYTHONHOST_MEDIA_AUDIO_RESET_H

#ifdef __cplusplus
extern "C" {
#endif

/* The media cleanup's runtime status (0 when it completed). */
int media_audio_reset(void);

#ifdef __cplusplus
}
#endif

#endif

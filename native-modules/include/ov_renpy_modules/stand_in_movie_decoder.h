/* The project's stand-in for the engine's movie decoder (the engine's compiled media core is not
 * available here), on FFmpeg and SDL 2: one decode thread per started stream, audio resampled to
 * signed 16-bit stereo, video converted to RGBA surfaces, frames taken through the module set's
 * frame-size limit. Streams are opened, started and closed on the engine's main thread; the
 * decoded output may be read from any one consumer thread. It records what it did and can be told
 * to fail a thread start. */
#ifndef OV_STAND_IN_MOVIE_DECODER_H
#define OV_STAND_IN_MOVIE_DECODER_H

#include <SDL.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MediaState MediaState;

/* Creates deallocate_mutex (once) and sets the audio output rate. */
void media_init(int rate, int status, int equal_mono);
/* Takes ownership of rwops (closed with the stream); also frees the records the deferred free
 * list holds. Null when out of memory. */
MediaState *media_open(SDL_RWops *rwops, const char *filename);
void media_want_video(MediaState *ms, int video);
/* Starts the decode thread "decode: <filename>". */
void media_start(MediaState *ms);
/* Synchronous: when it returns the decode thread has ended and the stream, and every record on the
 * deferred free list, is freed. Releases the interpreter lock around its wait when the caller
 * holds it. */
void media_close(MediaState *ms);
/* The engine's own close: tells the decode thread to quit and returns at once. Nothing calls it. */
void ov_renpy_upstream_media_close(MediaState *ms);

/* The next decoded frame (the caller frees it), or null when none is ready. */
SDL_Surface *media_read_video(MediaState *ms);
/* Up to len bytes of S16 stereo audio; the count copied. */
int media_read_audio(MediaState *ms, Uint8 *stream, int len);
/* 1 once the decode thread has read the whole stream and every frame and byte was read. */
int media_done(MediaState *ms);

typedef struct OvStandInMovieDecoderCalls {
  long opens;             /* media_open */
  long threads_started;   /* decode threads created */
  long threads_running;   /* decode threads not yet ended */
  long deallocations;     /* streams whose resources were freed */
  long records_freed;     /* records taken off the deferred free list and freed */
  long deferred;          /* records waiting on the deferred free list */
  long video_frames;      /* frames the video step received */
  long audio_frames;      /* frames the audio step received */
  long quit_seen;         /* media_close / upstream close calls that set a thread's quit flag */
} OvStandInMovieDecoderCalls;

OvStandInMovieDecoderCalls ov_stand_in_movie_decoder_calls(void);
/* The next media_start fails to create its thread, as SDL_CreateThread can. */
void ov_stand_in_movie_decoder_fail_next_thread_start(void);
/* Whether the stream's quit flag is set, read under its lock. */
int ov_stand_in_movie_quit_requested(MediaState *ms);

#ifdef __cplusplus
}
#endif

#endif

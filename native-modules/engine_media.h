/* What the module set's changes rely on in the engine's movie decoder (the media core linked into
 * the same library): the stream record's list link, decode thread, lock, condition and quit flag,
 * the deferred free list with its mutex, and the deallocation. */
#ifndef OV_ENGINE_MEDIA_H
#define OV_ENGINE_MEDIA_H

#include <SDL.h>

#include "ov_renpy_modules/stand_in_movie_decoder.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

typedef struct OvDecodedSurface {
  struct OvDecodedSurface *next;
  SDL_Surface *surface;
} OvDecodedSurface;

/* One opened stream. Written by media_open on the engine's main thread; from media_start on, the
 * decode thread owns the FFmpeg state and the fields below `lock` are guarded by it (the consumer
 * side reads the queues under it too). The thread handle is written only by the main thread. */
struct MediaState {
  struct MediaState *next; /* deferred free list link: first, as the engine's record has it */
  SDL_Thread *thread;      /* null until media_start started one */
  SDL_RWops *rwops;
  char *filename;
  int want_video;

  struct AVIOContext *io;
  struct AVFormatContext *format;
  int video_index, audio_index;
  struct AVCodecContext *video_context, *audio_context;
  struct AVFrame *frame;
  struct AVPacket *packet;
  struct SwsContext *rgba_scaler;
  struct SwrContext *resampler;
  Uint8 *convert; /* the audio step's resampling buffer */
  unsigned convert_size;

  SDL_mutex *lock;
  SDL_cond *cond; /* the decode thread waits on it between steps; consumers and close broadcast */
  int quit;       /* 1 tells the decode thread to finish */
  int finished;   /* the decode thread read the whole stream, or failed to open it */
  OvDecodedSurface *video_head, *video_tail;
  int video_count;
  Uint8 *audio;
  size_t audio_length, audio_capacity;
};

/* Guards the deferred free list against the decode threads, which push their records as they end.
 * Created by media_init. Lock order: a stream's lock and this mutex are never held together; either
 * may be taken with the interpreter lock held, never the interpreter lock with either held (a
 * Python-backed read or close runs with no decoder lock held). */
extern SDL_mutex *deallocate_mutex;

/* Frees the stream's resources and pushes the record onto the deferred free list. */
void ov_media_deallocate(MediaState *ms);
/* Under deallocate_mutex, takes every record off the deferred free list, waits for its decode
 * thread when its handle is still set, and frees it. media_open runs it too. */
void ov_media_free_deferred(void);

#endif

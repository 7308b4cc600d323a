/*
 * Decodes media with FFmpeg on one SDL thread per started stream and queues RGBA surfaces and S16
 * stereo sound for a consumer that polls. A stream goes through media_open, optionally
 * media_want_video, then media_start; its thread works while both queues have room and otherwise
 * sleeps on the stream's condition. The queues and the quit and finished flags are guarded by
 * ms->lock. Closing a started stream merely asks its thread to quit: the thread tears the stream
 * down itself and leaves the bare record on a deferred list, to be joined and freed later.
 */
#include "ov_renpy_modules/stand_in_movie_decoder.h"

#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>

#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>

#include "engine_media.h"
#include "module_set_family.h"
#include "movie_frame_limit.h"

enum {
  IO_BUFFER_SIZE = 64 * 1024,
  VIDEO_QUEUE_FRAMES = 2,   /* decoded frames kept ahead of the consumer */
  AUDIO_BUFFER_SECONDS = 1, /* decoded audio kept ahead of the consumer */
  OUTPUT_FRAME_BYTES = 4,   /* S16 stereo */
};

/* Engine main thread: written by media_init before any stream exists. */
OV_MODULES_EXPORT SDL_mutex *deallocate_mutex;
static int audio_sample_rate = 44100;

/* The deferred free list; guarded by deallocate_mutex. */
static MediaState *deferred_head;

/* What the stand-in did, any thread. */
static atomic_long opens, threads_started, threads_running, deallocations, records_freed, deferred, video_frames,
    audio_frames, quit_seen;
/* One-shot: media_start swaps it back to 0 as it reads it, so a single start fails per request. */
static atomic_int fail_next_thread_start;

/* Can be repeated: the mutex is created once, and a rate of 0 or less keeps the current one.
   media_open relies on this when it passes 0 just to have the mutex. */
OV_MODULES_EXPORT void media_init(int rate, int status, int equal_mono) {
  (void)status, (void)equal_mono;
  if (deallocate_mutex == NULL) deallocate_mutex = SDL_CreateMutex();
  if (rate > 0) audio_sample_rate = rate;
}

void ov_media_free_deferred(void) {
  SDL_LockMutex(deallocate_mutex);
  while (deferred_head != NULL) {
    MediaState *done = deferred_head;
    deferred_head = done->next;
    --deferred;
    /* Joining with the mutex held cannot deadlock: a record gets on this list as its thread's last
       use of the mutex, so that thread can still run to its end. A stream that was never started
       has no thread to join. */
    if (done->thread != NULL) SDL_WaitThread(done->thread, NULL);
    av_free(done);
    ++records_freed;
  }
  SDL_UnlockMutex(deallocate_mutex);
}

/* Releases what the stream owns but keeps the record, because a decode thread runs this on itself
   and someone else still needs ms->thread to join it. It also has to cope with half-built streams,
   so every member may still be NULL. */
void ov_media_deallocate(MediaState *ms) {
  while (ms->video_head != NULL) {
    OvDecodedSurface *entry = ms->video_head;
    ms->video_head = entry->next;
    SDL_FreeSurface(entry->surface);
    av_free(entry);
  }
  av_freep(&ms->audio);
  av_freep(&ms->convert);
  av_frame_free(&ms->frame);
  av_packet_free(&ms->packet);
  sws_freeContext(ms->rgba_scaler);
  swr_free(&ms->resampler);
  avcodec_free_context(&ms->video_context);
  avcodec_free_context(&ms->audio_context);
  avformat_close_input(&ms->format);
  if (ms->io != NULL) {
    /* The buffer is freed through the context because FFmpeg may have replaced the one open_stream
       allocated, and avio_context_free leaves it alone. Closing the input does not free a caller's
       own I/O context either. */
    av_freep(&ms->io->buffer);
    avio_context_free(&ms->io);
  }
  /* Closed after the FFmpeg side, whose callbacks read and seek through it. */
  if (ms->rwops != NULL) SDL_RWclose(ms->rwops);
  SDL_DestroyCond(ms->cond);
  SDL_DestroyMutex(ms->lock);
  av_freep(&ms->filename);
  ++deallocations;

  SDL_LockMutex(deallocate_mutex);
  ms->next = deferred_head;
  deferred_head = ms;
  ++deferred;
  SDL_UnlockMutex(deallocate_mutex);
}

/* Takes ownership of rwops, which is closed on failure too, so the caller must not close it after
   a NULL result. Opening also sweeps up the records of streams that ended earlier. */
OV_MODULES_EXPORT MediaState *media_open(SDL_RWops *rwops, const char *filename) {
  media_init(0, 0, 0);
  ov_media_free_deferred();
  MediaState *ms = av_mallocz(sizeof *ms);
  if (ms == NULL) {
    SDL_RWclose(rwops);
    return NULL;
  }
  ms->rwops = rwops;
  ms->filename = av_strdup(filename != NULL ? filename : "");
  ms->lock = SDL_CreateMutex();
  ms->cond = SDL_CreateCond();
  /* -1 matches no packet. Left at 0, the audio index of a silent movie would match packets of
     stream 0, and decode_step would replace the video context with NULL. */
  ms->video_index = ms->audio_index = -1;
  if (ms->filename == NULL || ms->lock == NULL || ms->cond == NULL) {
    ov_media_deallocate(ms);
    /* No thread exists yet, so the record just put on the deferred list can go at once. */
    ov_media_free_deferred();
    return NULL;
  }
  ++opens;
  return ms;
}

/* Has to come before media_start: the decode thread reads the flag without the lock when it opens
   the stream. */
OV_MODULES_EXPORT void media_want_video(MediaState *ms, int video) { ms->want_video = video; }

/* The decode thread's side: FFmpeg reads the stream through its SDL_RWops. */
static int io_read(void *opaque, uint8_t *buffer, int size) {
  MediaState *ms = opaque;
  size_t read = SDL_RWread(ms->rwops, buffer, 1, (size_t)size);
  /* SDL_RWread gives 0 for an error as well as for the end, so a failed read ends the stream like
     a normal finish. */
  return read == 0 ? AVERROR_EOF : (int)read;
}

static int64_t io_seek(void *opaque, int64_t offset, int whence) {
  MediaState *ms = opaque;
  /* A size query must not move the position. For real seeks the force flag is masked off, since
     SDL understands the plain whence values alone. */
  if (whence == AVSEEK_SIZE) return SDL_RWsize(ms->rwops);
  return SDL_RWseek(ms->rwops, offset, whence & ~AVSEEK_FORCE);
}

/* No stream of the kind is no failure. */
static bool open_decoder(MediaState *ms, enum AVMediaType type, int *index, AVCodecContext **context) {
  const AVCodec *codec = NULL;
  int found = av_find_best_stream(ms->format, type, -1, -1, &codec, 0);
  /* A stream FFmpeg has no decoder for also gives a negative result, so it is passed over like an
     absent one. */
  if (found < 0) return true;
  AVCodecContext *c = avcodec_alloc_context3(codec);
  if (c == NULL || avcodec_parameters_to_context(c, ms->format->streams[found]->codecpar) < 0 ||
      avcodec_open2(c, codec, NULL) < 0) {
    /* Index and context are stored after full success, so a failure leaves the stream's fields
       untouched. */
    avcodec_free_context(&c);
    return false;
  }
  *index = found;
  *context = c;
  return true;
}

/* On failure whatever is already stored in ms stays there for ov_media_deallocate. The buffer is
   the exception: until the I/O context exists nothing else refers to it. */
static bool open_stream(MediaState *ms) {
  uint8_t *buffer = av_malloc(IO_BUFFER_SIZE);
  if (buffer == NULL) return false;
  ms->io = avio_alloc_context(buffer, IO_BUFFER_SIZE, 0, ms, io_read, NULL, io_seek);
  if (ms->io == NULL) {
    av_free(buffer);
    return false;
  }
  ms->format = avformat_alloc_context();
  if (ms->format == NULL) return false;
  /* Set before opening, so that FFmpeg reads through the callbacks and does not open the filename
     itself. */
  ms->format->pb = ms->io;
  if (avformat_open_input(&ms->format, ms->filename, NULL, NULL) < 0) return false;
  if (avformat_find_stream_info(ms->format, NULL) < 0) return false;
  ms->frame = av_frame_alloc();
  ms->packet = av_packet_alloc();
  if (ms->frame == NULL || ms->packet == NULL) return false;
  if (!open_decoder(ms, AVMEDIA_TYPE_AUDIO, &ms->audio_index, &ms->audio_context)) return false;
  if (ms->want_video && !open_decoder(ms, AVMEDIA_TYPE_VIDEO, &ms->video_index, &ms->video_context)) return false;
  /* At least one decoder is required. A movie without sound, opened without media_want_video,
     therefore fails here. */
  return ms->audio_context != NULL || ms->video_context != NULL;
}

/* Converts the (possibly limited) frame before the next one is received. */
static void video_step(MediaState *ms) {
  AVFrame *f = ms->frame;
  SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, f->width, f->height, 32, SDL_PIXELFORMAT_RGBA32);
  OvDecodedSurface *entry = av_mallocz(sizeof *entry);
  /* The context is reused until the frame's size or format changes. Source and target sizes are
     equal, so this converts pixels without scaling. */
  ms->rgba_scaler = sws_getCachedContext(ms->rgba_scaler, f->width, f->height, f->format, f->width, f->height,
                                         AV_PIX_FMT_RGBA, SWS_POINT, NULL, NULL, NULL);
  /* A frame that cannot be converted is dropped and decoding goes on with the next. */
  if (surface == NULL || entry == NULL || ms->rgba_scaler == NULL) {
    SDL_FreeSurface(surface);
    av_free(entry);
    return;
  }
  uint8_t *planes[4] = {surface->pixels, NULL, NULL, NULL};
  const int strides[4] = {surface->pitch, 0, 0, 0};
  sws_scale(ms->rgba_scaler, (const uint8_t *const *)f->data, f->linesize, 0, f->height, planes, strides);
  entry->surface = surface;
  /* Conversion is done by now, so the consumer is held up just for the linking. */
  SDL_LockMutex(ms->lock);
  if (ms->video_tail != NULL)
    ms->video_tail->next = entry;
  else
    ms->video_head = entry;
  ms->video_tail = entry;
  ++ms->video_count;
  SDL_UnlockMutex(ms->lock);
}

static void audio_step(MediaState *ms) {
  AVFrame *f = ms->frame;
  /* Built from the first audio frame and kept for the life of the stream. If that fails it is NULL
     again, and the next frame tries anew. */
  if (ms->resampler == NULL) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&ms->resampler, &stereo, AV_SAMPLE_FMT_S16, audio_sample_rate, &f->ch_layout,
                            f->format, f->sample_rate, 0, NULL) < 0 ||
        swr_init(ms->resampler) < 0) {
      swr_free(&ms->resampler);
      return;
    }
  }
  /* An upper bound that includes samples the resampler still holds; swr_convert then reports how
     many it really wrote. */
  int room = swr_get_out_samples(ms->resampler, f->nb_samples);
  if (room <= 0) return;
  av_fast_malloc(&ms->convert, &ms->convert_size, (size_t)room * OUTPUT_FRAME_BYTES);
  if (ms->convert == NULL) return;
  int samples = swr_convert(ms->resampler, &ms->convert, room, (const uint8_t **)f->extended_data, f->nb_samples);
  if (samples <= 0) return;
  const size_t bytes = (size_t)samples * OUTPUT_FRAME_BYTES;
  SDL_LockMutex(ms->lock);
  if (ms->audio_length + bytes > ms->audio_capacity) {
    /* Doubling keeps reallocations rare: with 4000 bytes queued and 1024 new samples of 4 bytes,
       the capacity becomes (4000 + 4096) * 2 = 16192. */
    size_t capacity = (ms->audio_length + bytes) * 2;
    Uint8 *grown = av_realloc(ms->audio, capacity);
    /* Kept apart from ms->audio, because a failed realloc leaves the old buffer valid and its
       queued sound still has to be played. */
    if (grown == NULL) {
      SDL_UnlockMutex(ms->lock);
      return;
    }
    ms->audio = grown;
    ms->audio_capacity = capacity;
  }
  memcpy(ms->audio + ms->audio_length, ms->convert, bytes);
  ms->audio_length += bytes;
  SDL_UnlockMutex(ms->lock);
}

static void receive_frames(MediaState *ms, AVCodecContext *context) {
  /* Any nonzero result stops the loop, whether the decoder wants more input, has finished or has
     failed. */
  while (receive_frame_limited(context, ms->frame) == 0) {
    if (context == ms->video_context) {
      ++video_frames;
      video_step(ms);
    } else {
      ++audio_frames;
      audio_step(ms);
    }
    av_frame_unref(ms->frame);
  }
}

static void drain_decoder(MediaState *ms, AVCodecContext *context) {
  if (context == NULL) return;
  /* A NULL packet starts draining, which brings out the frames the decoder was still holding back. */
  avcodec_send_packet(context, NULL);
  receive_frames(ms, context);
}

/* One step: read a packet and decode it. False at the end of the stream. */
static bool decode_step(MediaState *ms) {
  /* A read error counts as the end of the stream. Draining does not look at the queue limits, so
     the queues may grow past them here. */
  if (av_read_frame(ms->format, ms->packet) < 0) {
    drain_decoder(ms, ms->video_context);
    drain_decoder(ms, ms->audio_context);
    return false;
  }
  AVCodecContext *context = NULL;
  if (ms->packet->stream_index == ms->video_index) context = ms->video_context;
  if (ms->packet->stream_index == ms->audio_index) context = ms->audio_context;
  /* One packet can yield several frames. Taking them all leaves the decoder ready for the next
     packet; a packet it refuses is skipped. */
  if (context != NULL && avcodec_send_packet(context, ms->packet) >= 0) receive_frames(ms, context);
  av_packet_unref(ms->packet);
  return true;
}

/* Under ms->lock. */
static bool wants_work(const MediaState *ms) {
  if (ms->finished) return false;
  const bool video_room = ms->video_context == NULL || ms->video_count < VIDEO_QUEUE_FRAMES;
  /* At 44100 Hz the limit is 44100 * 4 * 1 = 176400 bytes. Both kinds need room, so a consumer
     that leaves one queue full also stops the other from being refilled. */
  const bool audio_room = ms->audio_context == NULL ||
                          ms->audio_length < (size_t)audio_sample_rate * OUTPUT_FRAME_BYTES * AUDIO_BUFFER_SECONDS;
  return video_room && audio_room;
}

static int decode_thread(void *data) {
  MediaState *ms = data;
  const bool opened = open_stream(ms);
  SDL_LockMutex(ms->lock);
  /* A failed open looks like an ended stream to the consumer. The thread still stays, asleep,
     until the stream is closed. */
  if (!opened) ms->finished = 1;
  for (;;) {
    while (!ms->quit && !wants_work(ms)) SDL_CondWait(ms->cond, ms->lock);
    if (ms->quit) break;
    SDL_UnlockMutex(ms->lock);
    /* Decoding runs unlocked so that the consumer can read meanwhile; the steps take the lock
       themselves to append. */
    const bool more = decode_step(ms);
    SDL_LockMutex(ms->lock);
    if (!more) ms->finished = 1;
  }
  SDL_UnlockMutex(ms->lock);
  /* Called unlocked because it destroys the lock. From here on ms must not be touched: it is on
     the deferred list for another thread to free. */
  ov_media_deallocate(ms);
  --threads_running;
  return 0;
}

/* A second start does nothing. After a failed one ms->thread stays NULL, which tells the close
   function to free the stream itself. */
OV_MODULES_EXPORT void media_start(MediaState *ms) {
  if (ms == NULL || ms->thread != NULL) return;
  if (atomic_exchange(&fail_next_thread_start, 0)) return;
  char name[1024];
  snprintf(name, sizeof name, "decode: %s", ms->filename);
  /* Counted before the thread exists, so its own decrement cannot come first; a failed creation
     takes the count back. */
  ++threads_running;
  ms->thread = SDL_CreateThread(decode_thread, name, ms);
  if (ms->thread == NULL) {
    --threads_running;
    return;
  }
  ++threads_started;
}

/* Without a thread the stream is torn down here. With one, this returns without waiting and the
   thread may free the lock at any moment, so the caller must not use ms again in either case. */
OV_MODULES_EXPORT void ov_renpy_upstream_media_close(MediaState *ms) {
  if (ms == NULL) return;
  if (ms->thread == NULL) {
    ov_media_deallocate(ms);
    return;
  }
  SDL_LockMutex(ms->lock);
  ms->quit = 1;
  SDL_CondBroadcast(ms->cond);
  SDL_UnlockMutex(ms->lock);
  ++quit_seen;
}

/* The caller owns the returned surface. NULL means nothing is ready yet, which is not the end;
   media_done tells that. */
OV_MODULES_EXPORT SDL_Surface *media_read_video(MediaState *ms) {
  SDL_LockMutex(ms->lock);
  OvDecodedSurface *entry = ms->video_head;
  if (entry != NULL) {
    ms->video_head = entry->next;
    if (ms->video_head == NULL) ms->video_tail = NULL;
    --ms->video_count;
    SDL_CondBroadcast(ms->cond);
  }
  SDL_UnlockMutex(ms->lock);
  if (entry == NULL) return NULL;
  SDL_Surface *surface = entry->surface;
  av_free(entry);
  return surface;
}

OV_MODULES_EXPORT int media_read_audio(MediaState *ms, Uint8 *stream, int len) {
  if (len <= 0) return 0;
  SDL_LockMutex(ms->lock);
  size_t count = ms->audio_length < (size_t)len ? ms->audio_length : (size_t)len;
  /* Hands out whole sample frames: with plenty queued, a len of 1023 gives 1020 bytes. */
  count -= count % OUTPUT_FRAME_BYTES;
  /* Before the first audio the buffer is null, which memcpy may not be given even for 0 bytes. */
  if (count > 0) {
    memcpy(stream, ms->audio, count);
    /* Source and target can overlap when the remainder moves to the front, hence memmove. */
    memmove(ms->audio, ms->audio + count, ms->audio_length - count);
    ms->audio_length -= count;
    SDL_CondBroadcast(ms->cond);
  }
  SDL_UnlockMutex(ms->lock);
  return (int)count;
}

OV_MODULES_EXPORT int media_done(MediaState *ms) {
  SDL_LockMutex(ms->lock);
  /* The decoder finishes ahead of the consumer, so both queues must be empty as well. */
  const int done = ms->finished && ms->video_count == 0 && ms->audio_length == 0;
  SDL_UnlockMutex(ms->lock);
  return done;
}

OV_MODULES_EXPORT OvStandInMovieDecoderCalls ov_stand_in_movie_decoder_calls(void) {
  /* The counters are loaded one after another, so while threads run the values may come from
     slightly different moments. */
  return (OvStandInMovieDecoderCalls){opens,         threads_started, threads_running, deallocations, records_freed,
                                      deferred,      video_frames,    audio_frames,    quit_seen};
}

OV_MODULES_EXPORT void ov_stand_in_movie_decoder_fail_next_thread_start(void) { fail_next_thread_start = 1; }

OV_MODULES_EXPORT int ov_stand_in_movie_quit_requested(MediaState *ms) {
  SDL_LockMutex(ms->lock);
  const int quit = ms->quit;
  SDL_UnlockMutex(ms->lock);
  return quit;
}

/*
 * Receives decoded frames and shrinks planar 4:2:0 video that exceeds a box read once from the
 * environment. receive_frame_limited decodes, then limit_frame scales into a buffer kept per
 * thread and points the frame at it. The scaled pixels therefore last only until the same thread
 * limits another frame or ends. If a step fails before the frame is repointed, it goes out as
 * decoded.
 */
#include "movie_frame_limit.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>

#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>

enum { LIMIT_MIN = 16, LIMIT_MAX = 16384, STRIDE_ALIGN = 64 };

/* Written once under config_once, read-only afterwards. */
static pthread_once_t config_once = PTHREAD_ONCE_INIT;
static bool enabled;
static int long_side_limit;
static int short_side_limit;
static pthread_key_t scratch_key;

/* One per decode thread that limited a frame; only that thread touches it. */
typedef struct FrameLimitScratch {
  struct SwsContext *scaler;
  uint8_t *buffer; /* Y, U and V planes, contiguous */
  uint64_t capacity;
} FrameLimitScratch;

static void frame_limit_scratch_release(void *record) {
  FrameLimitScratch *scratch = record;
  sws_freeContext(scratch->scaler);
  av_free(scratch->buffer);
  av_free(scratch);
}

/* One decimal int: what "%d" takes, but a value beyond int is refused rather than wrapped (a
 * wrapped value could land inside the accepted range). */
static bool parse_int(const char *text, char **end, int *out) {
  errno = 0;
  long value = strtol(text, end, 10);
  /* Where long is as wide as int, only ERANGE reveals an overflow; where it is wider, the range
     comparison does. */
  if (*end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  *out = (int)value;
  return true;
}

/* "<a>x<b>" and nothing after: the format "%dx%d%c" with exactly two conversions. */
static bool parse_limit(const char *text, int *a, int *b) {
  char *end;
  if (!parse_int(text, &end, a) || *end != 'x') return false;
  const char *second = end + 1;
  return parse_int(second, &end, b) && *end == '\0';
}

static void read_config(void) {
  const char *value = getenv("ORVALE_RENPY_MOVIE_FRAME_LIMIT");
  int a, b;
  if (value == NULL || !parse_limit(value, &a, &b)) return;
  if (a < LIMIT_MIN || a > LIMIT_MAX || b < LIMIT_MIN || b > LIMIT_MAX) return;
  /* The box has no orientation: "32x48" and "48x32" both give 48 for the long side and 32 for the
     short. */
  long_side_limit = a > b ? a : b;
  short_side_limit = a > b ? b : a;
  enabled = pthread_key_create(&scratch_key, frame_limit_scratch_release) == 0;
}

void movie_frame_limit_init(void) { pthread_once(&config_once, read_config); }

static int align_up(int value) { return (value + STRIDE_ALIGN - 1) / STRIDE_ALIGN * STRIDE_ALIGN; }

static FrameLimitScratch *thread_scratch(void) {
  FrameLimitScratch *scratch = pthread_getspecific(scratch_key);
  if (scratch != NULL) return scratch;
  scratch = av_mallocz(sizeof *scratch);
  if (scratch == NULL) return NULL;
  /* A record the key doesn't hold would never reach the destructor, so it is freed here and the
     frame stays unscaled. */
  if (pthread_setspecific(scratch_key, scratch) != 0) {
    av_free(scratch);
    return NULL;
  }
  return scratch;
}

static void limit_frame(AVFrame *frame) {
  const int w = frame->width, h = frame->height;
  if (frame->format != AV_PIX_FMT_YUV420P || w <= 0 || h <= 0) return;
  const double scale_short = (double)short_side_limit / (w < h ? w : h);
  const double scale_long = (double)long_side_limit / (w > h ? w : h);
  /* The tighter ratio wins, so both sides fit. With a 48x32 box, a 100x40 frame has ratios 0.8 and
     0.48; 0.48 gives 48 x 19.2, which becomes 48x18. */
  const double scale = scale_short < scale_long ? scale_short : scale_long;
  if (scale >= 1.0) return;
  /* Rounds to nearest, then down to even, because each chroma plane has half the rows and columns. */
  const int nw = (int)(w * scale + 0.5) & ~1;
  const int nh = (int)(h * scale + 0.5) & ~1;
  if (nw < 2 || nh < 2) return;

  FrameLimitScratch *scratch = thread_scratch();
  if (scratch == NULL) return;
  const int y_stride = align_up(nw), chroma_stride = align_up(nw / 2);
  /* For 48x18 both strides are 64, so this is 18 * 64 + 2 * 9 * 64 = 2304 bytes. */
  const uint64_t needed = (uint64_t)nh * y_stride + 2u * (uint64_t)(nh / 2) * chroma_stride;
  if (scratch->capacity < needed) {
    av_free(scratch->buffer);
    scratch->buffer = av_malloc(needed);
    /* Zero after a failed allocation makes the next frame try again instead of using a null
       buffer. */
    scratch->capacity = scratch->buffer != NULL ? needed : 0;
    if (scratch->buffer == NULL) return;
  }
  /* Reuses the scaler while sizes stay the same and replaces it when they change. */
  scratch->scaler = sws_getCachedContext(scratch->scaler, w, h, AV_PIX_FMT_YUV420P, nw, nh, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, NULL, NULL, NULL);
  if (scratch->scaler == NULL) return;

  uint8_t *planes[4] = {scratch->buffer, scratch->buffer + (size_t)nh * y_stride,
                        scratch->buffer + (size_t)nh * y_stride + (size_t)(nh / 2) * chroma_stride, NULL};
  const int strides[4] = {y_stride, chroma_stride, chroma_stride, 0};
  if (sws_scale(scratch->scaler, (const uint8_t *const *)frame->data, frame->linesize, 0, h, planes, strides) != nh)
    return;
  /* The frame's buffer references are left alone, so unreferencing it releases the decoder's
     memory, not the scratch planes. */
  for (int i = 0; i < 3; ++i) {
    frame->data[i] = planes[i];
    frame->linesize[i] = strides[i];
  }
  frame->width = nw;
  frame->height = nh;
}

int receive_frame_limited(AVCodecContext *context, AVFrame *frame) {
  const int result = avcodec_receive_frame(context, frame);
  if (result != 0 || context->codec_type != AVMEDIA_TYPE_VIDEO) return result;
  movie_frame_limit_init();
  if (enabled) limit_frame(frame);
  return result;
}

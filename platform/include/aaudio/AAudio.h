/* Stand-in for the Android NDK's AAudio interface (<aaudio/AAudio.h>, libaaudio).
 *
 * Our own declarations of the calls this system makes, with Android's numeric values. The
 * implementation (libov_android_aaudio) plays output streams into a capture: a started stream
 * consumes frames at its sample rate from a small device buffer, and a blocking write waits for
 * room up to its time-out. Tests read the capture and inject failures through
 * <ov_platform/aaudio_control.h>. */
#ifndef OV_PLATFORM_AAUDIO_AAUDIO_H
#define OV_PLATFORM_AAUDIO_AAUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t aaudio_result_t;
typedef int32_t aaudio_direction_t;
typedef int32_t aaudio_format_t;
typedef int32_t aaudio_performance_mode_t;

enum {
  AAUDIO_OK = 0,
  AAUDIO_ERROR_BASE = -900,
  AAUDIO_ERROR_DISCONNECTED = -899,
  AAUDIO_ERROR_ILLEGAL_ARGUMENT = -898,
  AAUDIO_ERROR_INTERNAL = -896,
  AAUDIO_ERROR_INVALID_STATE = -895,
  AAUDIO_ERROR_INVALID_HANDLE = -892,
  AAUDIO_ERROR_UNAVAILABLE = -889,
  AAUDIO_ERROR_NO_MEMORY = -887,
  AAUDIO_ERROR_NULL = -886,
  AAUDIO_ERROR_TIMEOUT = -885
};

enum { AAUDIO_DIRECTION_OUTPUT = 0, AAUDIO_DIRECTION_INPUT = 1 };
enum { AAUDIO_FORMAT_PCM_I16 = 1, AAUDIO_FORMAT_PCM_FLOAT = 2 };
enum {
  AAUDIO_PERFORMANCE_MODE_NONE = 10,
  AAUDIO_PERFORMANCE_MODE_POWER_SAVING = 11,
  AAUDIO_PERFORMANCE_MODE_LOW_LATENCY = 12
};

typedef struct AAudioStreamBuilderStruct AAudioStreamBuilder;
typedef struct AAudioStreamStruct AAudioStream;

aaudio_result_t AAudio_createStreamBuilder(AAudioStreamBuilder **builder);
void AAudioStreamBuilder_setDirection(AAudioStreamBuilder *builder, aaudio_direction_t direction);
void AAudioStreamBuilder_setFormat(AAudioStreamBuilder *builder, aaudio_format_t format);
void AAudioStreamBuilder_setChannelCount(AAudioStreamBuilder *builder, int32_t channel_count);
void AAudioStreamBuilder_setSampleRate(AAudioStreamBuilder *builder, int32_t sample_rate);
void AAudioStreamBuilder_setPerformanceMode(AAudioStreamBuilder *builder, aaudio_performance_mode_t mode);
aaudio_result_t AAudioStreamBuilder_openStream(AAudioStreamBuilder *builder, AAudioStream **stream);
aaudio_result_t AAudioStreamBuilder_delete(AAudioStreamBuilder *builder);

aaudio_result_t AAudioStream_requestStart(AAudioStream *stream);
aaudio_result_t AAudioStream_requestStop(AAudioStream *stream);
aaudio_result_t AAudioStream_close(AAudioStream *stream);
/* Blocks until every frame is in the device buffer or timeout_ns has passed; answers the frames
 * taken (possibly fewer), AAUDIO_ERROR_TIMEOUT when none fitted in time, or a negative error. */
aaudio_result_t AAudioStream_write(AAudioStream *stream, const void *buffer, int32_t num_frames,
                                   int64_t timeout_ns);
int64_t AAudioStream_getFramesWritten(AAudioStream *stream);
int64_t AAudioStream_getFramesRead(AAudioStream *stream);

#ifdef __cplusplus
}
#endif

#endif

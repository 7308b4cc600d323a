/* Test control of the AAudio stand-in (<aaudio/AAudio.h>).
 *
 * Every stream the process opens gets a serial number (1, 2, ...); its settings, its calls and
 * the samples its device consumed stay readable after it is closed, until reset. */
#ifndef OV_PLATFORM_AAUDIO_CONTROL_H
#define OV_PLATFORM_AAUDIO_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include <aaudio/AAudio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OVPlatformAAudioStreamInfo {
  int32_t serial;
  int32_t direction, format, channel_count, sample_rate, performance_mode;
  int32_t started;        /* requestStart succeeded and no stop since */
  int32_t closed;
  int32_t start_calls, stop_calls, write_calls;
  int64_t frames_written; /* frames taken by writes */
  int64_t frames_played;  /* frames the device consumed into the capture */
} OVPlatformAAudioStreamInfo;

/* Forgets closed streams, every capture and every injected failure; streams still open keep
 * working. */
void ov_platform_aaudio_reset(void);

/* Streams opened so far (closed ones included) and the most recent one's serial (0: none). */
int32_t ov_platform_aaudio_stream_count(void);
int32_t ov_platform_aaudio_last_serial(void);
/* 0 with *info filled, -1 for an unknown serial. */
int ov_platform_aaudio_stream_info(int32_t serial, OVPlatformAAudioStreamInfo *info);

/* Copies up to max_samples of the interleaved samples stream serial played (from the first);
 * answers how many there are in all. */
size_t ov_platform_aaudio_captured(int32_t serial, int16_t *samples, size_t max_samples);

/* The next `count` openStream calls with the given performance mode (any mode when -1) fail with
 * `error`. */
void ov_platform_aaudio_fail_open(int32_t performance_mode, int32_t error, int32_t count);
/* The next `count` requestStart calls fail with `error`. */
void ov_platform_aaudio_fail_start(int32_t error, int32_t count);
/* The next `count` writes of any stream answer `error` (AAUDIO_ERROR_DISCONNECTED, ...). */
void ov_platform_aaudio_fail_write(int32_t error, int32_t count);
/* While held, devices consume nothing: writes wait for room until their time-out. */
void ov_platform_aaudio_hold_consumption(int held);
/* Writes in progress right now (inside AAudioStream_write). */
int32_t ov_platform_aaudio_writes_in_progress(void);

#ifdef __cplusplus
}
#endif

#endif

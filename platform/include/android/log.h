/* Stand-in for the Android NDK log interface (<android/log.h>, liblog).
 *
 * Our own declarations of the calls this system makes. The implementation
 * (libov_android_platform) writes each entry to stderr as a logcat-style line
 * ("I/OVRenPy: text") and keeps it in a capture that tests read through
 * <ov_platform/log_capture.h>. */
#ifndef OV_PLATFORM_ANDROID_LOG_H
#define OV_PLATFORM_ANDROID_LOG_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Android's numeric priorities. */
typedef enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT = 1,
  ANDROID_LOG_VERBOSE = 2,
  ANDROID_LOG_DEBUG = 3,
  ANDROID_LOG_INFO = 4,
  ANDROID_LOG_WARN = 5,
  ANDROID_LOG_ERROR = 6,
  ANDROID_LOG_FATAL = 7,
  ANDROID_LOG_SILENT = 8
} android_LogPriority;

/* Writes text as is. A null tag counts as "", a null text as "". Returns 1. */
int __android_log_write(int prio, const char *tag, const char *text);

/* Formats like printf. As on the device, the formatted text is cut to
 * OV_PLATFORM_LOG_FORMAT_MAX - 1 bytes. Returns 1. */
int __android_log_print(int prio, const char *tag, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
int __android_log_vprint(int prio, const char *tag, const char *fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));

/* Size of liblog's formatting buffer, terminator included. */
#define OV_PLATFORM_LOG_FORMAT_MAX 1024

#ifdef __cplusplus
}
#endif

#endif

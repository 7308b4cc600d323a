/* Bounded formatting into a caller's buffer, shared by every host's Python-free and Python files.
 * Threads: any; no state. */
#ifndef OV_PYTHONHOST_BOUNDED_FORMAT_H
#define OV_PYTHONHOST_BOUNDED_FORMAT_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* True when the text was cut (or could not be formatted: the buffer is then empty). */
bool python_host_format(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif

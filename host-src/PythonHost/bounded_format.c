/*
 * Formats text into a buffer of fixed size and tells the caller whether it was cut.
 */
#include "bounded_format.h"

#include <stdarg.h>
#include <stdio.h>

bool python_host_format(char *buffer, size_t size, const char *format, ...) {
  if (size == 0) return true;
  va_list args;
  va_start(args, format);
  int written = vsnprintf(buffer, size, format, args);
  va_end(args);
  if (written < 0) {
    buffer[0] = '\0';
    return true;
  }
  /* vsnprintf answers the full length without the terminator: with size 8, 7 fits and 8 was cut. */
  return (size_t)written >= size;
}

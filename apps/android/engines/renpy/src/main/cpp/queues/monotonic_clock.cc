/*
 * Reads the monotonic clock as fractional seconds: 2 s and 500000000 ns give 2.5.
 */
#include <time.h>

#include <cstdlib>

#include "queues/engine_queues.h"

extern "C" double ov_renpy_android_monotonic_seconds(void) {
  struct timespec now {};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) std::abort();
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/*
 * Checks that the queues' clock reads CLOCK_MONOTONIC in seconds: two direct readings are taken
 * around it, and its answer must lie between them or equal one.
 */
#include <gtest/gtest.h>
#include <time.h>

#include "queues/engine_queues.h"

namespace {

double clockSeconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(MonotonicClockTest, ReadsTheMonotonicClockInSeconds) {
  const double before = clockSeconds();
  const double reading = ov_renpy_android_monotonic_seconds();
  const double after = clockSeconds();
  EXPECT_LE(before, reading);
  EXPECT_LE(reading, after);
}

}  // namespace

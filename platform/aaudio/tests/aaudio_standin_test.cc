// The AAudio stand-in plays at the stream's rate: blocking writes wait for the device, a stopped
// stream takes nothing, and the capture holds what was played, in order.
#include <gtest/gtest.h>

#include <aaudio/AAudio.h>

#include <chrono>
#include <vector>

#include "ov_platform/aaudio_control.h"

namespace {

using Clock = std::chrono::steady_clock;

AAudioStream *Open(int32_t rate, int32_t channels) {
  AAudioStreamBuilder *builder = nullptr;
  EXPECT_EQ(AAudio_createStreamBuilder(&builder), AAUDIO_OK);
  AAudioStreamBuilder_setDirection(builder, AAUDIO_DIRECTION_OUTPUT);
  AAudioStreamBuilder_setFormat(builder, AAUDIO_FORMAT_PCM_I16);
  AAudioStreamBuilder_setChannelCount(builder, channels);
  AAudioStreamBuilder_setSampleRate(builder, rate);
  AAudioStream *stream = nullptr;
  EXPECT_EQ(AAudioStreamBuilder_openStream(builder, &stream), AAUDIO_OK);
  AAudioStreamBuilder_delete(builder);
  return stream;
}

TEST(AAudioStandIn, ABlockingWriteLastsAsLongAsTheDeviceNeedsToMakeRoom) {
  AAudioStream *stream = Open(8000, 1);
  ASSERT_EQ(AAudioStream_requestStart(stream), AAUDIO_OK);
  std::vector<int16_t> samples(4000);  // half a second; the device buffer holds 40 ms
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
  const Clock::time_point start = Clock::now();
  int32_t written = 0;
  while (written < 4000) {
    const aaudio_result_t r = AAudioStream_write(stream, samples.data() + written, 4000 - written, 100'000'000);
    ASSERT_GT(r, 0);
    written += r;
  }
  // Played at 8000 frames a second: everything but the last 40 ms must have been played.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(450));
  EXPECT_EQ(AAudioStream_getFramesWritten(stream), 4000);
  while (AAudioStream_getFramesRead(stream) < 4000) {
  }
  std::vector<int16_t> captured(4000);
  ASSERT_EQ(ov_platform_aaudio_captured(ov_platform_aaudio_last_serial(), captured.data(), captured.size()), 4000u);
  EXPECT_EQ(captured, samples);
  AAudioStream_close(stream);
}

TEST(AAudioStandIn, AStoppedStreamTakesNothingOnceItsBufferIsFull) {
  AAudioStream *stream = Open(48000, 2);
  std::vector<int16_t> samples(2 * 4800, 1);
  EXPECT_EQ(AAudioStream_write(stream, samples.data(), 4800, 0), 1920) << "room for 40 ms, never played";
  EXPECT_EQ(AAudioStream_write(stream, samples.data(), 4800, 5'000'000), AAUDIO_ERROR_TIMEOUT);
  EXPECT_EQ(AAudioStream_getFramesRead(stream), 0);
  ov_platform_aaudio_fail_write(AAUDIO_ERROR_DISCONNECTED, 1);
  EXPECT_EQ(AAudioStream_write(stream, samples.data(), 1, 0), AAUDIO_ERROR_DISCONNECTED);
  EXPECT_EQ(AAudioStream_close(stream), AAUDIO_OK);
  EXPECT_EQ(AAudioStream_write(stream, samples.data(), 1, 0), AAUDIO_ERROR_INVALID_STATE);
}

}  // namespace

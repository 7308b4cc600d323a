// Host audio on the AAudio stand-in: spec rules, sample conversion and volume, inactive and
// failing streams. Each case runs in its own process (the audio state is process-wide).
#include <gtest/gtest.h>

#include <aaudio/AAudio.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "host/host_audio_convert.h"
#include "ov_platform/aaudio_control.h"
#include "ov_renpy/sdl1_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// The leading 32 is the size the record declares; the rules table refuses the same kind of record
// when it says 31. Silence defaults to 0 and the last member is zeroed, so a case spells out just
// the values it is about.
HostAudioSpec Spec(uint32_t frequency, uint32_t channels, uint32_t bits, uint32_t is_signed, uint32_t little_endian,
                   uint32_t buffer_bytes, uint8_t silence = 0) {
  return HostAudioSpec{32, frequency, channels, bits, is_signed, little_endian, buffer_bytes, silence, {}};
}

// Looks up the newest stream by its serial at the moment of the call. After a reopen it describes
// the new stream, so a test that needs the old one saves its serial beforehand. The record starts
// zeroed, and the result of the query is not checked.
OVPlatformAAudioStreamInfo LastStream() {
  OVPlatformAAudioStreamInfo info{};
  ov_platform_aaudio_stream_info(ov_platform_aaudio_last_serial(), &info);
  return info;
}

// Fills the mix buffer with one value per 16-bit sample and submits it.
void SubmitConstant(int16_t value) {
  uint8_t *buffer = nullptr;
  int32_t length = 0;
  // A fatal assertion in a void helper returns from the helper alone: the calling test carries on
  // with its own checks.
  ASSERT_EQ(OVRenPySDL1HostAcquireAudioBuffer(&buffer, &length), 0);
  // The bound i + 1 < length keeps both writes inside the buffer even for an odd length. Low byte
  // first matches the little-endian specs that the callers open: 1001 is 0x03E9 and is stored as
  // E9 03.
  for (int32_t i = 0; i + 1 < length; i += 2) {
    buffer[i] = static_cast<uint8_t>(value & 0xFF);
    buffer[i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  }
  ASSERT_EQ(OVRenPySDL1HostSubmitAudioBuffer(), 0);
}

// The refused rows break one rule while the rest still fit. 4098 bytes leave 2 over after whole
// 4-byte frames, whereas 4608 bytes are 256 whole frames of nine 16-bit channels, and 4096 * 3
// bytes are 2048 whole 24-bit stereo frames. The limit itself, 0x100000, is accepted and one byte
// more is not.
TEST(HostAudioSpecRules, Table) {
  struct Case {
    const char *name;
    HostAudioSpec spec;
    bool valid;
  } cases[] = {
      {"44100 Hz stereo 16-bit 4096 bytes", Spec(44100, 2, 16, 1, 1, 4096), true},
      {"8-bit mono one byte", Spec(22050, 1, 8, 0, 1, 1), true},
      {"eight channels", Spec(48000, 8, 16, 1, 1, 16 * 64), true},
      {"largest buffer", Spec(48000, 2, 16, 1, 1, 0x100000), true},
      {"not whole frames", Spec(44100, 2, 16, 1, 1, 4098), false},
      {"nine channels", Spec(44100, 9, 16, 1, 1, 4608), false},
      {"no channels", Spec(44100, 0, 16, 1, 1, 4096), false},
      {"buffer above the limit", Spec(44100, 1, 8, 0, 1, 0x100001), false},
      {"empty buffer", Spec(44100, 2, 16, 1, 1, 0), false},
      {"zero frequency", Spec(0, 2, 16, 1, 1, 4096), false},
      {"24 bits", Spec(44100, 2, 24, 1, 1, 4096 * 3), false},
      {"short record", HostAudioSpec{31, 44100, 2, 16, 1, 1, 4096, 0, {}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ov_sdl1::AudioSpecIsValid(&c.spec), c.valid);
  }
  EXPECT_FALSE(ov_sdl1::AudioSpecIsValid(nullptr));
}

// Output is signed 16-bit whatever the input. An 8-bit value lands in the high byte, after the
// 0x80 bias is removed if unsigned: 0xFF gives 0x7F00 and 0x00 gives -32768. Unsigned 16-bit loses
// a bias of 0x8000, so 0xFFFF gives 0x7FFF. Volume cuts toward zero: -1001 * 0.5 is -500.5 and
// becomes -500, where rounding down would give -501.
TEST(HostAudioConversion, FormatsAndVolumes) {
  // The 0.9996 row pins a threshold: 1001 * 0.9996 is about 1000.6 and would be cut to 1000, yet
  // 1001 is expected, so such a volume counts as full. At 0.999 scaling does apply: -32768 becomes
  // -32735.2 and 32767 becomes 32734.2 before the cut.
  struct Case {
    const char *name;
    HostAudioSpec spec;
    std::vector<uint8_t> mix;
    float volume;
    std::vector<int16_t> samples;
  } cases[] = {
      {"unsigned 8-bit", Spec(8000, 1, 8, 0, 1, 3), {0x80, 0xFF, 0x00}, 1.0f, {0, 0x7F00, -32768}},
      {"signed 8-bit", Spec(8000, 1, 8, 1, 1, 2), {0x7F, 0x80}, 1.0f, {0x7F00, -32768}},
      {"big-endian signed", Spec(8000, 1, 16, 1, 0, 2), {0x12, 0x34}, 1.0f, {0x1234}},
      {"little-endian signed", Spec(8000, 1, 16, 1, 1, 2), {0x12, 0x34}, 1.0f, {0x3412}},
      {"little-endian unsigned", Spec(8000, 1, 16, 0, 1, 4), {0x00, 0x80, 0xFF, 0xFF}, 1.0f, {0, 0x7FFF}},
      {"volume 0.0004 silences", Spec(8000, 1, 16, 1, 1, 2), {0xE9, 0x03}, 0.0004f, {0}},
      {"volume 0.5 truncates", Spec(8000, 2, 16, 1, 1, 4), {0xE9, 0x03, 0x17, 0xFC}, 0.5f, {500, -500}},
      {"volume 0.9996 is full", Spec(8000, 1, 16, 1, 1, 2), {0xE9, 0x03}, 0.9996f, {1001}},
      {"volume near one keeps the extremes", Spec(8000, 1, 16, 1, 1, 4), {0x00, 0x80, 0xFF, 0x7F}, 0.999f,
       {-32735, 32734}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> out(c.samples.size() + 1, 0x5555);  // a sentinel after the samples
    // The conversion is told the input size but not the room in the output, so the caller must
    // provide one sample per 8-bit or 16-bit input value. The extra element shows a write past
    // that.
    ov_sdl1::ConvertSamples(c.spec, c.mix.data(), c.mix.size(), c.volume, out.data());
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.end() - 1), c.samples);
    EXPECT_EQ(out.back(), 0x5555);
  }
}

TEST(HostAudio, OpenAcquireSubmitPlaysThroughAaudioAtTheVolume) {
  HostAudioSpec spec = Spec(44100, 2, 16, 1, 1, 4096);
  ASSERT_EQ(OVRenPySDL1HostOpenAudio(&spec), 0);
  EXPECT_EQ(OVRenPySDL1HostHasAudio(), 1);
  OVPlatformAAudioStreamInfo info = LastStream();
  EXPECT_EQ(info.direction, AAUDIO_DIRECTION_OUTPUT);
  EXPECT_EQ(info.format, AAUDIO_FORMAT_PCM_I16);
  EXPECT_EQ(info.channel_count, 2);
  EXPECT_EQ(info.sample_rate, 44100);
  EXPECT_EQ(info.performance_mode, AAUDIO_PERFORMANCE_MODE_LOW_LATENCY);
  EXPECT_EQ(info.started, 1);

  uint8_t *first = nullptr;
  int32_t length = 0;
  // This buffer is never submitted; SubmitConstant acquires again right after it, so a repeated
  // acquire without a submit between has to succeed.
  ASSERT_EQ(OVRenPySDL1HostAcquireAudioBuffer(&first, &length), 0);
  EXPECT_EQ(length, 4096);
  EXPECT_EQ(OVRenPySDL1HostAcquireAudioBuffer(nullptr, &length), 1);
  // Volume is set before a submit and affects the samples of that submit: 1001 * 0.5 is cut to
  // 500.
  OVAndroidSDL1SetVolume(0.5f);
  SubmitConstant(1001);
  OVAndroidSDL1SetVolume(std::numeric_limits<float>::quiet_NaN());
  SubmitConstant(1001);
  OVRenPySDL1HostWaitForAudioDrain();
  // Each submit carries 4096 bytes, which are 2048 samples. Indices 0 to 2047 therefore belong to
  // the half-volume buffer and index 2048 starts the NaN one.
  std::vector<int16_t> captured(4096);
  ASSERT_GE(ov_platform_aaudio_captured(info.serial, captured.data(), captured.size()), 4096u)
      << "the drain waits until the device has played what was written";
  EXPECT_EQ(captured[0], 500);
  EXPECT_EQ(captured[2047], 500);
  EXPECT_EQ(captured[2048], 1001) << "NaN plays at full volume";
  OVRenPySDL1HostCloseAudio();
  EXPECT_EQ(OVRenPySDL1HostHasAudio(), 0);
  EXPECT_EQ(LastStream().closed, 1);
  // After a close the two calls fail with different codes: 4 from submit, 3 from acquire.
  EXPECT_EQ(OVRenPySDL1HostSubmitAudioBuffer(), 4) << "close then submit";
  EXPECT_EQ(OVRenPySDL1HostAcquireAudioBuffer(&first, &length), 3);
}

TEST(HostAudio, VolumeIsClamped) {
  HostAudioSpec spec = Spec(8000, 1, 16, 1, 1, 2);
  ASSERT_EQ(OVRenPySDL1HostOpenAudio(&spec), 0);
  struct Case {
    float set;
    int16_t played;
  } cases[] = {{1.7f, 1000}, {-3.0f, 0}, {std::numeric_limits<float>::infinity(), 1000}, {0.25f, 250}};
  // The spec's buffer is 2 bytes of mono, a single sample, so row n of the table is heard at
  // captured index n. Earlier samples stay in the capture, which is why the count must exceed
  // index.
  size_t index = 0;
  for (const Case &c : cases) {
    OVAndroidSDL1SetVolume(c.set);
    SubmitConstant(1000);
    OVRenPySDL1HostWaitForAudioDrain();
    int16_t played[8] = {};
    ASSERT_GT(ov_platform_aaudio_captured(LastStream().serial, played, 8), index);
    EXPECT_EQ(played[index], c.played) << "volume " << c.set;
    ++index;
  }
}

TEST(HostAudio, OpenFailsWhenNoStreamOpensAndRetriesWithoutLowLatency) {
  HostAudioSpec spec = Spec(48000, 2, 16, 1, 1, 4096);
  // One failure is armed for the low-latency mode alone, so the second attempt of the same open
  // gets through with mode NONE.
  ov_platform_aaudio_fail_open(AAUDIO_PERFORMANCE_MODE_LOW_LATENCY, AAUDIO_ERROR_UNAVAILABLE, 1);
  ASSERT_EQ(OVRenPySDL1HostOpenAudio(&spec), 0);
  EXPECT_EQ(LastStream().performance_mode, AAUDIO_PERFORMANCE_MODE_NONE);
  // Two start failures, so that a second attempt inside the same open cannot succeed either. Code
  // 3 then means the device gave no stream, as opposed to 1 for a refused spec.
  ov_platform_aaudio_fail_start(AAUDIO_ERROR_INTERNAL, 2);
  EXPECT_EQ(OVRenPySDL1HostOpenAudio(&spec), 3);
  // The earlier open had succeeded and was not closed by the test, so this also shows that a
  // failed reopen leaves no audio behind.
  EXPECT_EQ(OVRenPySDL1HostHasAudio(), 0);
  OVPlatformAAudioStreamInfo info = LastStream();
  EXPECT_EQ(info.closed, 1) << "a stream that would not start is closed";
  EXPECT_EQ(info.stop_calls, 1);
  HostAudioSpec bad = Spec(48000, 9, 16, 1, 1, 4096);
  EXPECT_EQ(OVRenPySDL1HostOpenAudio(&bad), 1);
  EXPECT_EQ(OVRenPySDL1HostOpenAudio(nullptr), 1);
}

TEST(HostAudio, InactiveAudioClosesTheStreamWaitsAndDrops) {
  HostAudioSpec spec = Spec(44100, 2, 16, 1, 1, 4096);
  ASSERT_EQ(OVRenPySDL1HostOpenAudio(&spec), 0);
  const int32_t first = ov_platform_aaudio_last_serial();
  OVAndroidSDL1SetAudioActive(0);
  EXPECT_EQ(LastStream().closed, 1);
  uint8_t *buffer = nullptr;
  int32_t length = 0;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(OVRenPySDL1HostAcquireAudioBuffer(&buffer, &length), 3);
  // The acquire has to wait before it gives up; an audio loop that retries while inactive would
  // otherwise spin.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(39));
  // Dropped sound is reported as success, so a caller cannot tell from the result that nothing was
  // played.
  EXPECT_EQ(OVRenPySDL1HostSubmitAudioBuffer(), 0);
  EXPECT_EQ(ov_platform_aaudio_last_serial(), first) << "an inactive submit opens nothing";
  OVPlatformAAudioStreamInfo info{};
  ov_platform_aaudio_stream_info(first, &info);
  EXPECT_EQ(info.write_calls, 0);

  // An acquire waiting for activity returns as soon as audio becomes active.
  std::thread activate([] {
    // The 5 ms must stay well below the wait measured above, or the acquire would give up with 3
    // before the activation comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    OVAndroidSDL1SetAudioActive(1);
  });
  EXPECT_EQ(OVRenPySDL1HostAcquireAudioBuffer(&buffer, &length), 0);
  // Joined before the stream is inspected, because the acquire can return while the activating
  // call is still finishing on its thread.
  activate.join();
  EXPECT_NE(ov_platform_aaudio_last_serial(), first) << "activation reopens the stream";
  EXPECT_EQ(LastStream().started, 1);
}

TEST(HostAudio, DeactivationWaitsForTheWriteInProgress) {
  HostAudioSpec spec = Spec(44100, 2, 16, 1, 1, 44100 * 4);  // one second: more than the device holds
  ASSERT_EQ(OVRenPySDL1HostOpenAudio(&spec), 0);
  // With consumption held the device stops emptying its buffer, so a write of 44100 frames cannot
  // complete and stays in progress long enough to be seen.
  ov_platform_aaudio_hold_consumption(1);
  // One submit's write lasts a timeout or two; a loaded machine may not look in time, so the
  // game keeps submitting, as its audio thread does, until the deactivation turns it away.
  std::thread writer([] {
    uint8_t *buffer = nullptr;
    int32_t length = 0;
    // An inactive submit returns 0, as the previous test shows, so it is normally the failing
    // acquire that ends this loop after deactivation.
    while (OVRenPySDL1HostAcquireAudioBuffer(&buffer, &length) == 0) {
      for (int32_t i = 0; i + 1 < length; i += 2) {
        buffer[i] = 7;
        buffer[i + 1] = 0;
      }
      if (OVRenPySDL1HostSubmitAudioBuffer() != 0) break;
    }
  });
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  bool writing = false;
  // The assignment inside the condition keeps the last answer: after the loop, writing tells a
  // write that was seen from a deadline that passed.
  while (!(writing = ov_platform_aaudio_writes_in_progress() > 0) && Clock::now() < deadline) {
    std::this_thread::yield();
  }
  OVAndroidSDL1SetAudioActive(0);
  // An expectation, not an assertion: leaving the test here would destroy a joinable thread, which
  // terminates the process.
  EXPECT_TRUE(writing) << "no write was seen in progress";
  EXPECT_EQ(ov_platform_aaudio_writes_in_progress(), 0) << "returned only after the write call ended";
  EXPECT_EQ(LastStream().closed, 1);
  writer.join();
  OVPlatformAAudioStreamInfo info = LastStream();
  // One buffer is 44100 frames, so a smaller total proves that not even the first was written to
  // its end.
  EXPECT_LT(info.frames_written, 44100) << "the rest of the buffer was dropped";
}

TEST(HostAudio, WriteErrorsCloseTheStreamButTimeoutsDoNot) {
  HostAudioSpec spec = Spec(44100, 2, 16, 1, 1, 4096);
  ASSERT_EQ(OVRenPySDL1HostOpenAudio(&spec), 0);
  const int32_t first = ov_platform_aaudio_last_serial();
  ov_platform_aaudio_fail_write(AAUDIO_ERROR_TIMEOUT, 1);
  // SubmitConstant asserts a result of 0, so these steps also show that a write error is not
  // passed on to the caller.
  SubmitConstant(1);
  EXPECT_EQ(LastStream().closed, 0);
  EXPECT_EQ(ov_platform_aaudio_last_serial(), first);
  ov_platform_aaudio_fail_write(AAUDIO_ERROR_DISCONNECTED, 1);
  SubmitConstant(2);
  EXPECT_EQ(LastStream().closed, 1) << "a disconnected stream is closed";
  SubmitConstant(3);
  EXPECT_NE(ov_platform_aaudio_last_serial(), first) << "the next submit opens a new one";
  EXPECT_EQ(LastStream().started, 1);
  // 4096 bytes at 4 bytes a frame are 1024 frames: the new stream got the third buffer alone, and
  // the one that failed was not replayed.
  EXPECT_EQ(LastStream().frames_written, 1024);
}

TEST(HostAudio, SubmitWaitsAndDropsWhenTheStreamCannotReopen) {
  HostAudioSpec spec = Spec(44100, 2, 16, 1, 1, 4096);
  ASSERT_EQ(OVRenPySDL1HostOpenAudio(&spec), 0);
  ov_platform_aaudio_fail_write(AAUDIO_ERROR_DISCONNECTED, 1);
  // The disconnected write closes the stream, which forces the next submit to try a reopen.
  SubmitConstant(1);
  const int32_t streams = ov_platform_aaudio_stream_count();
  // Two failures cover the low-latency attempt and the one that follows it.
  ov_platform_aaudio_fail_open(-1, AAUDIO_ERROR_UNAVAILABLE, 2);
  const Clock::time_point start = Clock::now();
  SubmitConstant(2);
  // The submit still returns 0, but only after a wait, so a game without a device is slowed down
  // instead of racing through its mix.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(29));
  EXPECT_EQ(ov_platform_aaudio_stream_count(), streams);
}

}  // namespace

// The "aaudio" driver through the real SDL 1.2 core: which formats open, how each reaches the
// host audio (what AAudio plays), and audio inactive under the lifecycle policy. Each case runs in
// its own process.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "ov_platform/aaudio_control.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_host.h"
#include "sdl1_fixture.h"

namespace {

// Set before the device is opened, since the callback reads it while audio is running.
uint8_t g_pattern[2];

// Byte 0 lands on even offsets and byte 1 on odd ones, so in a 16-bit format all samples are
// equal, on both channels.
void FillPattern(void *, Uint8 *stream, int len) {
  for (int i = 0; i < len; ++i) stream[i] = g_pattern[i % 2];
}

// Samples AAudio played that are not silence, waiting up to two seconds for `wanted` of them.
std::vector<int16_t> PlayedSound(size_t wanted) {
  std::vector<int16_t> all(1 << 16), sound;
  // Gives up after 400 rounds of 5 ms and may return fewer samples than wanted, so callers check
  // the size.
  for (int i = 0; i < 400 && sound.size() < wanted; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const size_t n = std::min(all.size(), ov_platform_aaudio_captured(ov_platform_aaudio_last_serial(), all.data(), all.size()));
    // Rebuilt from nothing in each round, so a sample seen in two rounds is not counted twice.
    sound.clear();
    for (size_t k = 0; k < n; ++k) {
      if (all[k] != 0) sound.push_back(all[k]);
    }
  }
  return sound;
}

class DriverAudio : public ::testing::Test {
 protected:
  // The host must be up before SDL_Init, since the driver opens against it; TearDown goes the
  // other way round.
  void SetUp() override {
    ov_sdl1_test_host_start(320, 240);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE), 0) << SDL_GetError();
  }
  void TearDown() override {
    SDL_Quit();
    ov_sdl1_test_host_stop();
  }
};

TEST_F(DriverAudio, FormatTable) {
  struct Case {
    const char *name;
    Uint16 format;
    int freq, channels;
    // What the callback writes, against the 16-bit sample expected in played. Unsigned 0xFF is 127
    // above the midpoint 128, and 127 * 256 is 0x7F00; bytes 34 12 little-endian and 12 34
    // big-endian both mean 0x1234.
    uint8_t bytes[2];
    bool opens;
    int16_t played;
  } cases[] = {
      {"unsigned 8-bit", AUDIO_U8, 11025, 1, {0xFF, 0xFF}, true, 0x7F00},
      {"signed 16-bit little-endian", AUDIO_S16LSB, 44100, 2, {0x34, 0x12}, true, 0x1234},
      {"signed 16-bit big-endian at 22050 Hz stereo", AUDIO_S16MSB, 22050, 2, {0x12, 0x34}, true, 0x1234},
      {"signed 8-bit", AUDIO_S8, 22050, 1, {0x10, 0x10}, false, 0},
      {"unsigned 16-bit little-endian", AUDIO_U16LSB, 22050, 2, {0, 0}, false, 0},
      {"unsigned 16-bit big-endian", AUDIO_U16MSB, 22050, 2, {0, 0}, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(g_pattern, c.bytes, 2);
    SDL_AudioSpec desired{};
    desired.freq = c.freq;
    desired.format = c.format;
    desired.channels = static_cast<Uint8>(c.channels);
    desired.samples = 512;
    desired.callback = FillPattern;
    // Taken before opening, to show that a refused format never creates a stream.
    const int32_t streams = ov_platform_aaudio_stream_count();
    // With no obtained spec, SDL has to feed the callback in exactly the format asked for.
    const int opened = SDL_OpenAudio(&desired, nullptr);
    if (!c.opens) {
      EXPECT_EQ(opened, -1);
      EXPECT_STREQ(SDL_GetError(), "SDL 1 iOS audio format is unsupported");
      EXPECT_EQ(ov_platform_aaudio_stream_count(), streams) << "nothing reached AAudio";
      continue;
    }
    ASSERT_EQ(opened, 0) << SDL_GetError();
    OVPlatformAAudioStreamInfo info{};
    ASSERT_EQ(ov_platform_aaudio_stream_info(ov_platform_aaudio_last_serial(), &info), 0);
    EXPECT_EQ(info.sample_rate, c.freq);
    EXPECT_EQ(info.channel_count, c.channels);
    // SDL opens audio paused; the callback's pattern is heard only from here on.
    SDL_PauseAudio(0);
    const std::vector<int16_t> sound = PlayedSound(2048);
    ASSERT_GE(sound.size(), 2048u);
    for (int16_t s : sound) ASSERT_EQ(s, c.played);
    SDL_CloseAudio();
    EXPECT_EQ(OVRenPySDL1HostHasAudio(), 0);
    // The same serial shows that one stream served the whole case. The info is then read again,
    // because the earlier copy was taken while the stream was open.
    EXPECT_EQ(info.serial, ov_platform_aaudio_last_serial());
    ov_platform_aaudio_stream_info(info.serial, &info);
    EXPECT_EQ(info.closed, 1);
  }
}

TEST_F(DriverAudio, AudioPausedByTheLifecycleResumesWithTheSameDevice) {
  g_pattern[0] = 0x00;
  g_pattern[1] = 0x20;
  SDL_AudioSpec desired{};
  desired.freq = 22050;
  desired.format = AUDIO_S16LSB;
  desired.channels = 2;
  desired.samples = 512;
  desired.callback = FillPattern;
  ASSERT_EQ(SDL_OpenAudio(&desired, nullptr), 0) << SDL_GetError();
  SDL_PauseAudio(0);
  // Sound must be flowing first, or the pause below would prove nothing.
  ASSERT_FALSE(PlayedSound(512).empty());
  ASSERT_EQ(OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_PAUSE, nullptr), 0);
  const int32_t paused_serial = ov_platform_aaudio_last_serial();
  OVPlatformAAudioStreamInfo info{};
  ov_platform_aaudio_stream_info(paused_serial, &info);
  EXPECT_EQ(info.closed, 1) << "no stream while the app is in the background";
  // Long enough for an audio thread that wrongly reopened its stream to show up as a new serial.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ov_platform_aaudio_last_serial(), paused_serial) << "the audio thread waits without reopening";
  ASSERT_EQ(OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_RESUME, nullptr), 0);
  // The new stream exists as soon as the resume call returns. PlayedSound follows the latest
  // serial, so what it collects next comes from that stream alone.
  EXPECT_NE(ov_platform_aaudio_last_serial(), paused_serial);
  const std::vector<int16_t> sound = PlayedSound(2048);
  ASSERT_GE(sound.size(), 2048u) << "the game's sound is back without reopening SDL audio";
  // Bytes 00 20 in little-endian order.
  EXPECT_EQ(sound.front(), 0x2000);
  // The game never sees the pause: SDL's own audio state stays at playing throughout.
  EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
  SDL_CloseAudio();
}

}  // namespace

namespace {

// SDL_AUDIODRIVER names drivers in order of preference, as the bridge sets it for every
// generation ("aaudio,openslES"); a list without "aaudio" leaves the game without audio.
TEST(DriverSelection, AudioDriverListTable) {
  ov_sdl1_test_host_start(320, 240);
  struct Case {
    // The rows show that order does not matter once "aaudio" is in the list, that case is ignored,
    // that an empty first entry is skipped, and that "aaudiox" is no match because whole names are
    // compared.
    const char *value;  // null: unset
    const char *driver; // null: no audio device
  } cases[] = {
      {"aaudio,openslES", "aaudio"}, {"openslES,aaudio", "aaudio"}, {"AAUDIO", "aaudio"}, {nullptr, "aaudio"},
      {"aaudiox", nullptr},          {"openslES", nullptr},         {",aaudio", "aaudio"}, {"", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      setenv("SDL_AUDIODRIVER", c.value, 1);
    } else {
      // Removes the value left by the previous case, as all cases share one process.
      unsetenv("SDL_AUDIODRIVER");
    }
    // Succeeds even when no driver matches; the missing device shows only in the driver name and
    // the error text.
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE), 0);
    char name[32] = "";
    if (c.driver) {
      ASSERT_NE(SDL_AudioDriverName(name, sizeof name), nullptr);
      EXPECT_STREQ(name, c.driver);
    } else {
      EXPECT_EQ(SDL_AudioDriverName(name, sizeof name), nullptr);
      EXPECT_STREQ(SDL_GetError(), "No available audio device");
    }
    // SDL picks its driver during initialisation, so each case needs a fresh start.
    SDL_Quit();
  }
  ov_sdl1_test_host_stop();
}

}  // namespace

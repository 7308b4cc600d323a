// SDL_main on the SDL 1.2 path: a module set that asks for "media-backend-sdl1" makes the bridge
// bind the SDL 1.2 layer the substrate brought in, and a game on it gets what Java sends. The
// stand-in substrate here links the layer and plays a small SDL 1.2 game in its runner. The
// bridge's own SDL_AUDIODRIVER default ("aaudio,openslES") is in force: nothing sets it here.
#include <android/log.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine_main_support.h"
#include "ov_platform/aaudio_control.h"
#include "ov_platform/egl_window_control.h"
#include "ov_platform/log_capture.h"
#include "testing/bridge_testing.h"
#include "testing/native_renpy_calls.h"

namespace {

using namespace engine_main_test;
using Clock = std::chrono::steady_clock;

int Read(const int &field) { return __atomic_load_n(&field, __ATOMIC_SEQ_CST); }

bool WaitFor(const int &field, int at_least) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
  while (Read(field) < at_least) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Whether the latest AAudio stream has played `value`, waiting up to 15 s (the stream plays in
// real time, so a loaded machine may take a while to reach it).
bool WaitForSample(int16_t value) {
  std::vector<int16_t> samples;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline) {
    const int32_t serial = ov_platform_aaudio_last_serial();
    samples.resize(ov_platform_aaudio_captured(serial, nullptr, 0));
    const size_t n = std::min(samples.size(), ov_platform_aaudio_captured(serial, samples.data(), samples.size()));
    for (size_t i = 0; i < n; ++i) {
      if (samples[i] == value) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class EngineMainSdl1 : public testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    useFixtureSubstrate();
    ov_platform_log_set_stderr_echo(0);
    EngineFixture &fixture = engineFixture();
    fixture.requirements[0] = "media-backend-sdl1";
    fixture.requirement_count = 1;
  }
  bridge_test::TempDir dir_;
};

// One session as a player has it: the game starts on the surface, a tap reaches it at the right
// pixel, it plays sound through AAudio, and Java's stop ends it. Sessions follow one another in
// the one process, as they do on the device.
TEST_F(EngineMainSdl1, SessionsOnTheSdl1LayerGetTapsSoundAndStop) {
  EXPECT_STREQ(getenv("SDL_AUDIODRIVER"), "aaudio,openslES");
  EngineFixture &fixture = engineFixture();
  constexpr int kSessions = 3;
  for (int round = 0; round < kSessions; ++round) {
    SCOPED_TRACE(round);
    const int sessions_before = Read(fixture.sdl1_sessions);
    __atomic_store_n(&fixture.sdl1_frames, 0, __ATOMIC_SEQ_CST);  // nothing of the last game counts
    __atomic_store_n(&fixture.sdl1_taps, 0, __ATOMIC_SEQ_CST);
    const int32_t streams_before = ov_platform_aaudio_stream_count();
    prepareWithRoots(dir_.path() + "/r" + std::to_string(round), ENGINE_FIXTURE_SET_ID);
    jobject surface = bridge_test::natives::newSurface(640, 360);
    bridge_test::natives::surfaceWithGeometry(surface, 640, 360, 2.0f, 0, 0, 0, 0, 4);
    SdlMainRun run;
    ASSERT_TRUE(WaitFor(fixture.sdl1_frames, 3)) << fixture.sdl1_error;

    bridge_test::natives::input(1, 0, 0, 0, 0.5f, 0.25f, 10);
    bridge_test::natives::input(3, 0, 0, 0, 0.5f, 0.25f, 20);
    EXPECT_TRUE(WaitFor(fixture.sdl1_taps, 1)) << "the tap never reached the game";

    // Turning the device: Java's new surface reaches the layer on the Java thread and the game
    // gets a resize to the new pixel size.
    jobject turned = bridge_test::natives::newSurface(360, 640);
    bridge_test::natives::surfaceWithGeometry(turned, 360, 640, 2.0f, 0, 0, 0, 0, 1);
    EXPECT_TRUE(WaitFor(fixture.sdl1_resizes, 1)) << "the rotation never reached the game";
    EXPECT_EQ(fixture.sdl1_resize_w, 360);
    EXPECT_EQ(fixture.sdl1_resize_h, 640);

    // The volume set from Java applies to the game's next buffers.
    bridge_test::natives::setAudioVolume(0.5f);
    EXPECT_TRUE(WaitForSample(0x0800)) << "the volume never reached the layer";
    bridge_test::natives::setAudioVolume(1.0f);
    EXPECT_TRUE(WaitForSample(0x1000)) << "the game's sound was played at full volume";

    bridge_test::natives::stop();
    EXPECT_EQ(run.join(), 0);
    // SDL_main has returned, but its thread may still be ending (and would then be ending while
    // the process exits after the last round): it must not leave EGL state for its exit to free.
    EXPECT_EQ(ov_platform_egl_threads_holding_state(), 0);
    bridge_test::natives::deleteGlobal(surface);
    bridge_test::natives::deleteGlobal(turned);

    EXPECT_EQ(Read(fixture.sdl1_sessions), sessions_before + 1);
    EXPECT_EQ(fixture.sdl1_quit, 1) << "the game ended on Java's stop";
    EXPECT_STREQ(fixture.sdl1_audio_driver, "aaudio");
    EXPECT_EQ(fixture.sdl1_audio_opened, 1);
    EXPECT_EQ(fixture.sdl1_screen_w, 640);
    EXPECT_EQ(fixture.sdl1_screen_h, 360);
    EXPECT_EQ(fixture.sdl1_tap_x, 319);  // (640 - 1) * 0.5
    EXPECT_EQ(fixture.sdl1_tap_y, 89);   // (360 - 1) * 0.25
    EXPECT_GT(ov_platform_aaudio_stream_count(), streams_before);
    EXPECT_FALSE(logged(ANDROID_LOG_ERROR, "FAILURE: The SDL 1.2 Android media host is unavailable."));
  }
}

// A bounded soak: many short SDL 1.2 sessions back to back while a Java thread keeps calling in
// (pointer moves, new surfaces of other sizes, volume and interruptions) at any moment, including
// while sessions start and quit. Every game must start, see its tap and end on the stop.
TEST_F(EngineMainSdl1, SoakOfShortSessionsWhileJavaCallsInAtAnyMoment) {
  EngineFixture &fixture = engineFixture();
  std::atomic<bool> done{false};
  std::thread java([&done] {
    jobject surfaces[2] = {bridge_test::natives::newSurface(320, 200), bridge_test::natives::newSurface(200, 320)};
    for (int i = 0; !done.load(); ++i) {
      bridge_test::natives::input(2, 0, 0, 0, 0.1f * (i % 10), 0.5f, i);
      if (i % 7 == 0) bridge_test::natives::surfaceWithGeometry(surfaces[i % 2], i % 2 ? 200 : 320, i % 2 ? 320 : 200,
                                                                1.0f, 0, 0, 0, 0, i % 2 ? 1 : 4);
      if (i % 11 == 0) bridge_test::natives::setAudioVolume(0.1f * (i % 10));
      if (i % 13 == 0) bridge_test::natives::lifecycle(8, 0, i / 13 * 2 + 1);
      if (i % 13 == 6) bridge_test::natives::lifecycle(9, 1, i / 13 * 2 + 1);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    bridge_test::natives::deleteGlobal(surfaces[0]);
    bridge_test::natives::deleteGlobal(surfaces[1]);
  });
  constexpr int kSessions = 20;
  for (int round = 0; round < kSessions; ++round) {
    SCOPED_TRACE(round);
    __atomic_store_n(&fixture.sdl1_frames, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&fixture.sdl1_taps, 0, __ATOMIC_SEQ_CST);
    const int sessions_before = Read(fixture.sdl1_sessions);
    prepareWithRoots(dir_.path() + "/s" + std::to_string(round), ENGINE_FIXTURE_SET_ID);
    SdlMainRun run;
    ASSERT_TRUE(WaitFor(fixture.sdl1_frames, 2)) << fixture.sdl1_error;
    bridge_test::natives::input(1, 0, 0, 0, 0.5f, 0.5f, 1);
    bridge_test::natives::input(3, 0, 0, 0, 0.5f, 0.5f, 2);
    EXPECT_TRUE(WaitFor(fixture.sdl1_taps, 1));
    bridge_test::natives::stop();
    ASSERT_EQ(run.join(), 0);
    EXPECT_EQ(Read(fixture.sdl1_sessions), sessions_before + 1);
    EXPECT_EQ(fixture.sdl1_quit, 1);
  }
  done = true;
  java.join();
}

}  // namespace

// Lifecycle, audio interruptions, surfaces and audio settings from Java through the bridge into a
// whole session with the stand-in engine on the SDL 2 backend.
#include <SDL.h>
#include <gtest/gtest.h>
#include <ov_platform/native_window_control.h>
#include <ov_platform/sdl2_additions_control.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lifecycle/e2e_tests/engine_probe.h"
#include "ov_jvm/jvm_harness.h"
#include "ov_jvm/platform_services.h"
#include "ov_renpy/runtime_codes.h"
#include "testing/bridge_testing.h"
#include "testing/game_session_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

namespace natives = bridge_test::natives;
namespace services = ov::jvm::services;
using bridge_test::GameSession;
using e2e::finish;
using e2e::game;
using e2e::key;
using Lines = std::vector<std::string>;

constexpr int kScancodeA = 4, kScancodeB = 5, kScancodeLeftShift = 225;

std::string readUntilKeyUp(int scancode) {
  return R"({"do": "read_events", "timeout": 60, "until": {"type": "keyup", "scancode": )" + std::to_string(scancode) +
         "}}";
}

bool logHas(const GameSession &session, const std::string &line) {
  const Lines log = e2e::engineLog(session);
  return std::find(log.begin(), log.end(), line) != log.end();
}

SDL_Keymod modifiersOnEngine() {
  SDL_Keymod mods = KMOD_NONE;
  e2e::onEngine([&mods] { mods = SDL_GetModState(); });
  return mods;
}

std::vector<int> interruptionCalls() {
  std::vector<int> flags;
  for (const OVSDL2AdditionRecord &call : ov_platform::SDL2AdditionCalls())
    if (call.call == OV_SDL2_CALL_SET_AUDIO_INTERRUPTED) flags.push_back(call.flag);
  return flags;
}

class LifecycleReachesEngine : public testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    services::reset();
    ov_sdl2_additions_reset();
  }
};

// Pause runs the backend's keyboard reset on the engine thread, in order with the input around it,
// while the engine waits for the activity to resume; resume lets the engine go on.
TEST_F(LifecycleReachesEngine, PauseAndResumeReachTheEngineInOrderWithInput) {
  GameSession session(game({R"({"do": "read_events", "timeout": 60, "until": {"type": "keydown", "scancode": 4}})",
                            R"({"do": "wait_resume"})", readUntilKeyUp(kScancodeA)}));
  e2e::startReading(session);

  services::answerBool("activityPaused", true);
  natives::input(OV_RENPY_INPUT_KEY_DOWN, 0, kScancodeLeftShift, 0, 0.0f, 0.0f, 10);
  EXPECT_EQ(modifiersOnEngine(), KMOD_LSHIFT) << "the held shift reached SDL";
  natives::input(OV_RENPY_INPUT_KEY_DOWN, 0, kScancodeA, 0, 0.0f, 0.0f, 11);
  natives::lifecycle(OV_RENPY_LIFECYCLE_PAUSE, 0, 0);
  EXPECT_EQ(modifiersOnEngine(), KMOD_NONE) << "the pause released what the host held";
  e2e::awaitEngineLine(session, "paused: True");

  services::answerBool("activityPaused", false);
  natives::lifecycle(OV_RENPY_LIFECYCLE_RESUME, 0, 0);
  e2e::awaitEngineLine(session, "resumed: True");
  natives::input(OV_RENPY_INPUT_KEY_UP, 0, kScancodeA, 0, 0.0f, 0.0f, 12);
  finish(session);

  EXPECT_EQ(e2e::inputEvents(session), (Lines{"event: keydown key=1073742049 scancode=225",
                                              "event: keydown key=97 scancode=4", "event: keyup key=97 scancode=4"}))
      << session.logFile("log.txt");
}

// The system's interruption and the game's own pause overlap: the backend hears one begin, and
// the end only once both are over.
TEST_F(LifecycleReachesEngine, AnInterruptionMergedWithTheGamesPauseBeginsAndEndsOnce) {
  GameSession session(game({readUntilKeyUp(kScancodeA), R"({"do": "pause_audio"})", readUntilKeyUp(kScancodeB),
                            R"({"do": "resume_audio"})", readUntilKeyUp(kScancodeA)}));
  e2e::startReading(session);

  natives::lifecycle(OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN, 0, 1);
  key(kScancodeA, 20);
  e2e::awaitEngineLine(session, "read: ready", 2);
  EXPECT_TRUE(logHas(session, "audio: pause_audio True")) << session.logFile("log.txt");
  natives::lifecycle(OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END, OV_RENPY_LIFECYCLE_RESUME_AUDIO, 1);
  e2e::onEngine([] {});
  EXPECT_EQ(interruptionCalls(), (std::vector<int>{1})) << "the game's pause still holds the interruption";
  key(kScancodeB, 21);

  e2e::awaitEngineLine(session, "read: ready", 3);
  EXPECT_TRUE(logHas(session, "audio: resume_audio True"));
  EXPECT_EQ(interruptionCalls(), (std::vector<int>{1, 0})) << "the game's resume ended it";
  key(kScancodeA, 22);
  finish(session);
  EXPECT_EQ(interruptionCalls(), (std::vector<int>{1, 0}));
}

// Surfaces replaced while the engine runs hand the engine thread the latest window; once Java's
// side lets go, no window is left, also after the session has ended.
TEST_F(LifecycleReachesEngine, SurfaceChangesSwapWindowsAndReleaseEveryReference) {
  GameSession session(game({readUntilKeyUp(kScancodeA)}));
  ASSERT_EQ(session.prepare(), "");
  jobject first = natives::newSurface(640, 360);
  jobject second = natives::newSurface(800, 480);
  natives::surface(first, 640, 360, 4);
  session.startSdlMain();
  e2e::awaitEngineLine(session, "read: ready");

  auto engineWindow = [] {
    ANativeWindow *window = nullptr;
    e2e::onEngine([&window] { window = ov_renpy_bridge_testing_current_session()->window; });
    return window;
  };
  ANativeWindow *firstWindow = engineWindow();
  ASSERT_NE(firstWindow, nullptr) << "SDL_main ran the queued surface";
  EXPECT_EQ(ov_platform_native_window_refcount(firstWindow), 2) << "Java's latest surface and the engine thread";

  natives::surfaceWithGeometry(second, 800, 480, 2.0f, 0.0f, 24.0f, 0.0f, 0.0f, 4);
  ANativeWindow *secondWindow = engineWindow();
  EXPECT_NE(secondWindow, firstWindow);
  EXPECT_EQ(ov_platform_native_window_refcount(secondWindow), 2);
  EXPECT_EQ(ov_platform_native_window_live_count(), 1u) << "the first window is gone";

  natives::surface(nullptr, 0, 0, 0);
  EXPECT_EQ(engineWindow(), nullptr);
  EXPECT_EQ(ov_platform_native_window_live_count(), 0u) << "the engine thread and Java's side let go";
  key(kScancodeA, 30);
  finish(session);
  EXPECT_EQ(ov_platform_native_window_live_count(), 0u) << "the session's end took no window";
  natives::deleteGlobal(first);
  natives::deleteGlobal(second);
}

// Volume and keep-audio go to the SDL 2 additions at once, clamped, before and during a session;
// what was set before the engine started reaches it when SDL_main binds SDL 2.
TEST_F(LifecycleReachesEngine, VolumeAndKeepAudioReachTheSdl2Additions) {
  GameSession session(game({readUntilKeyUp(kScancodeA)}));
  ASSERT_EQ(session.prepare(), "");
  natives::setAudioVolume(0.5f);
  session.startSdlMain();
  e2e::awaitEngineLine(session, "read: ready");
  natives::setAudioVolume(2.0f);
  natives::setAudioVolume(-1.0f);
  natives::setKeepAudioInBackground(true);
  key(kScancodeA, 40);
  finish(session);

  std::vector<std::pair<int, float>> calls;
  for (const OVSDL2AdditionRecord &call : ov_platform::SDL2AdditionCalls()) {
    if (call.call == OV_SDL2_CALL_SET_AUDIO_VOLUME) calls.emplace_back(call.call, call.volume);
    if (call.call == OV_SDL2_CALL_SET_KEEP_AUDIO_IN_BACKGROUND) calls.emplace_back(call.call, float(call.flag));
  }
  EXPECT_EQ(calls, (std::vector<std::pair<int, float>>{{OV_SDL2_CALL_SET_AUDIO_VOLUME, 0.5f},
                                                       // SDL_main hands the remembered values to the host it binds
                                                       {OV_SDL2_CALL_SET_KEEP_AUDIO_IN_BACKGROUND, 0.0f},
                                                       {OV_SDL2_CALL_SET_AUDIO_VOLUME, 0.5f},
                                                       {OV_SDL2_CALL_SET_AUDIO_VOLUME, 1.0f},
                                                       {OV_SDL2_CALL_SET_AUDIO_VOLUME, 0.0f},
                                                       {OV_SDL2_CALL_SET_KEEP_AUDIO_IN_BACKGROUND, 1.0f}}));
}

}  // namespace

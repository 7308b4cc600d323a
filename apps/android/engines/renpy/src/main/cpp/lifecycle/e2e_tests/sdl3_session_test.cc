// Whole sessions of an engine build on SDL 3 (the application's SDL 3 catalog): Java through the
// bridge, which binds the SDL 3 host that the cp312 substrate brought in, the runtime and the SDL 3
// backend, into the SDL 3 build's queue that the stand-in engine reads through the catalog's
// pygame layer.
#include <gtest/gtest.h>
#include <ov_platform/sdl3_control.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lifecycle/e2e_tests/engine_probe.h"
#include "ov_jvm/platform_services.h"
#include "ov_renpy/runtime_codes.h"
#include "testing/bridge_test_support.h"
#include "testing/game_session_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

namespace natives = bridge_test::natives;
using bridge_test::GameSession;
using bridge_test::GameSetup;
using e2e::finish;
using Lines = std::vector<std::string>;

constexpr char kSdl3SetId[] = "renpy-8.6.0.26121501-cp312-android";
constexpr int kScancodeA = 4, kControllerId = 7;

GameSetup sdl3Game(std::vector<std::string> steps) {
  GameSetup setup = e2e::game(std::move(steps));
  setup.setId = kSdl3SetId;
  return setup;
}

std::string readUntilText(const std::string &text) {
  return R"({"do": "read_events", "width": 640, "height": 360, "timeout": 60, )"
         R"("until": {"type": "textinput", "text": ")" +
         text + R"("}})";
}

// The SDL 3 calls made on a thread other than the engine's, apart from the audio operations that
// the host table lets Java threads call.
Lines callsOffTheEngineThread(uint64_t engineThread) {
  static const Lines kAnyThread = {"OVRenPySetAudioVolume", "OVRenPySetKeepAudioInBackground",
                                   "GetCurrentAudioDriver"};
  Lines off;
  for (const OVSDL3CallRecord &call : ov_platform::SDL3Calls()) {
    const std::string text = call.text;
    const bool allowed = std::any_of(kAnyThread.begin(), kAnyThread.end(),
                                     [&](const std::string &name) { return text.compare(0, name.size(), name) == 0; });
    if (call.thread != engineThread && !allowed) off.push_back(text);
  }
  return off;
}

uint64_t engineThreadNumber() {
  uint64_t number = 0;
  e2e::onEngine([&number] { number = ov_sdl3_thread_number(); });
  return number;
}

class Sdl3Session : public testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    ov::jvm::services::reset();
    ov_sdl3_reset();
  }
};

// One event of each kind from Java reaches the engine through SDL 3, in the order sent, and the
// bridge bound the SDL 3 host: its hint is set and the engine's display is SDL 3's.
TEST_F(Sdl3Session, InputFromJavaReachesTheEngineThroughSdl3) {
  GameSession session(sdl3Game({readUntilText("end")}));
  e2e::startReading(session);

  natives::input(OV_RENPY_INPUT_POINTER_DOWN, 0, 0, 0, 0.5f, 0.25f, 100);
  natives::input(OV_RENPY_INPUT_POINTER_UP, 0, 0, 0, 0.5f, 0.25f, 101);
  e2e::key(kScancodeA, 102);
  EXPECT_EQ(natives::text("h\xc3\xa9llo"), "");
  natives::extended(OV_RENPY_EXT_CONTROLLER_ATTACH, kControllerId, 0, 104, 0.0f, 0.0f, 0.0f);
  natives::extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kControllerId, 2, 105, 1.0f, 0.0f, 0.0f);
  natives::extended(OV_RENPY_EXT_WHEEL, 0, 0, 106, 0.0f, 0.0f, 2.0f);
  char hint[8];
  ov_sdl3_hint("ORVALE_RENPY_HOST_LIFECYCLE", hint, sizeof hint);
  EXPECT_STREQ(hint, "1");
  EXPECT_EQ(natives::text("end"), "");
  finish(session);

  Lines read;
  for (const std::string &line : e2e::inputEvents(session))
    if (line.rfind("event: other", 0) != 0 && line.rfind("event: joyaxismotion", 0) != 0) read.push_back(line);
  EXPECT_EQ(read, (Lines{
                      "event: mousemotion x=320 y=90",
                      "event: mousebuttondown button=1 x=320 y=90",
                      "event: mousemotion x=320 y=90",
                      "event: mousebuttonup button=1 x=320 y=90",
                      "event: keydown key=97 scancode=4",
                      "event: keyup key=97 scancode=4",
                      "event: textinput text=h\xc3\xa9llo",
                      "event: joybuttondown button=2",
                      "event: mousewheel x=0.0 y=2.0",
                      "event: textinput text=end",
                  }))
      << session.logFile("log.txt");
  const Lines log = e2e::engineLog(session);
  EXPECT_NE(std::find(log.begin(), log.end(), "display: package=renpy.pygame driver=android size=640x360"), log.end())
      << session.logFile("log.txt");
  EXPECT_EQ(OVRenPySDL3_WasInit(0), 0u) << "the backend's end quit SDL";
  // The frame's viewport went through the SDL 3 host to Java.
  const Lines upcalls = ov::jvm::services::calls();
  EXPECT_NE(std::find(upcalls.begin(), upcalls.end(), "reportViewport(640, 360, 0, 0, 640, 360)"), upcalls.end());
}

// Java threads call every native throughout a session; none of them reaches into SDL 3 (the engine
// thread starts and quits it), and the session still ends by its own input.
TEST_F(Sdl3Session, JavaThreadsNeverCallIntoSdl3) {
  GameSession session(sdl3Game({readUntilText("end")}));
  e2e::startReading(session);
  const uint64_t engineThread = engineThreadNumber();

  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &done] {
      for (int64_t i = 0; !done.load(); ++i) {
        natives::input(OV_RENPY_INPUT_POINTER_MOVE, 0, 0, 0, 0.5f, 0.5f, i);
        natives::input(OV_RENPY_INPUT_HOST_COMMAND, 0, OV_RENPY_HOST_COMMAND_TAP_KEY_22, 0, 0.0f, 0.0f, i);
        natives::extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 10 + t, 0, i, 0.0f, 0.0f, 0.0f);
        natives::extended(OV_RENPY_EXT_CONTROLLER_DETACH, 10 + t, 0, i, 0.0f, 0.0f, 0.0f);
        natives::lifecycle(OV_RENPY_LIFECYCLE_AUDIO_OUTPUT_RESTART, 0, 0);
        natives::setAudioVolume(0.5f);
        natives::audioDriverName();
        bridge_test::takeSnapshot();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(natives::text("end"), "");
  finish(session);
  done.store(true);
  for (std::thread &thread : threads) thread.join();

  EXPECT_EQ(callsOffTheEngineThread(engineThread), Lines{});
  const Lines log = e2e::engineLog(session);
  EXPECT_NE(std::find(log.begin(), log.end(), "read: done"), log.end()) << session.logFile("log.txt");
}

// Lifecycle and audio settings from Java reach the SDL 3 build: an interruption and its end with
// resume, an output restart, the volume, the keep-audio flag and the driver name, and a pause that
// releases a held key in the engine.
TEST_F(Sdl3Session, LifecycleAndAudioReachTheSdl3Build) {
  GameSession session(sdl3Game({readUntilText("end")}));
  natives::setAudioVolume(0.25f);  // before SDL_main binds the host: remembered and applied then
  ASSERT_EQ(session.prepare(), "");
  natives::setAudioVolume(0.4f);
  session.startSdlMain();
  e2e::awaitEngineLine(session, "read: ready");
  int interrupted = 0, keep = 0;
  float volume = 0;
  ov_sdl3_audio_state(&interrupted, &volume, &keep);
  EXPECT_EQ(volume, 0.4f);

  natives::setKeepAudioInBackground(true);
  natives::input(OV_RENPY_INPUT_KEY_DOWN, 0, kScancodeA, 0, 0.0f, 0.0f, 1);
  natives::lifecycle(OV_RENPY_LIFECYCLE_PAUSE, 0, 0);
  natives::lifecycle(OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN, 0, 3);
  e2e::onEngine([&] { ov_sdl3_audio_state(&interrupted, nullptr, nullptr); });
  EXPECT_EQ(interrupted, 1);
  natives::lifecycle(OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END, 1, 3);
  e2e::onEngine([&] { ov_sdl3_audio_state(&interrupted, &volume, &keep); });
  EXPECT_EQ(interrupted, 0);
  EXPECT_EQ(keep, 1);

  // The driver name is the SDL 3 build's: none until the engine opens audio.
  EXPECT_EQ(natives::audioDriverName(), bridge_test::JavaText(""));
  e2e::onEngine([] { ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_AUDIO)); });
  EXPECT_EQ(natives::audioDriverName(), bridge_test::JavaText("aaudio"));
  ov_sdl3_clear_calls();
  natives::lifecycle(OV_RENPY_LIFECYCLE_AUDIO_OUTPUT_RESTART, 0, 0);
  e2e::onEngine([] {});
  EXPECT_EQ(ov_platform::SDL3CallTexts({"OVRenPySetAudioInterrupted"}),
            (Lines{"OVRenPySetAudioInterrupted 1", "OVRenPySetAudioInterrupted 0"}))
      << "an output restart with audio up";
  EXPECT_EQ(natives::text("end"), "");
  finish(session);

  EXPECT_EQ(e2e::inputEvents(session), (Lines{"event: keydown key=97 scancode=4", "event: keyup key=97 scancode=4",
                                              "event: textinput text=end"}))
      << "the pause released the key";
}

// Two games in one process on SDL 3: the second binds the host again, gets its tap and ends clean;
// a stop from Java ends a third.
TEST_F(Sdl3Session, SecondGameRunsCleanAndStopEndsAThird) {
  for (int game = 1; game <= 2; ++game) {
    GameSession session(sdl3Game({readUntilText("end")}));
    e2e::startReading(session);
    natives::input(OV_RENPY_INPUT_POINTER_DOWN, 0, 0, 0, 1.0f, 1.0f, 1);
    natives::input(OV_RENPY_INPUT_POINTER_UP, 0, 0, 0, 1.0f, 1.0f, 2);
    EXPECT_EQ(natives::text("end"), "");
    finish(session);
    EXPECT_EQ(e2e::inputEvents(session), (Lines{"event: mousemotion x=639 y=359",
                                                "event: mousebuttondown button=1 x=639 y=359",
                                                "event: mousemotion x=639 y=359",
                                                "event: mousebuttonup button=1 x=639 y=359",
                                                "event: textinput text=end"}))
        << "game " << game << "\n"
        << session.logFile("log.txt");
  }

  // An engine that does not poll the host's actions hears of the stop only through SDL 3's quit
  // event, which the stop from this thread had the engine thread push.
  GameSession stopped(sdl3Game({R"({"do": "read_events", "timeout": 60, "host_actions": false})",
                                R"({"do": "log", "text": "game: went on"})"}));
  e2e::startReading(stopped);
  natives::stop();
  finish(stopped);
  const Lines log = e2e::engineLog(stopped);
  EXPECT_NE(std::find(log.begin(), log.end(), "host stop: quit event"), log.end()) << stopped.logFile("log.txt");
  EXPECT_EQ(std::find(log.begin(), log.end(), "game: went on"), log.end());
  EXPECT_EQ(OVRenPySDL3_WasInit(0), 0u);
}

// An engine drops the events it finds before its first frame, the quit event of a stop made during
// start-up among them: the stop reaches it again through SDL 3 once the first frame is up.
TEST_F(Sdl3Session, OneStopDuringStartUpEndsAnEngineThatDiscardsItsEarlyEvents) {
  GameSession session(sdl3Game({R"({"do": "read_events", "timeout": 0.01, "host_actions": false})",
                                R"({"do": "startup", "last": 12})",
                                R"({"do": "busy", "seconds": 3, "host_actions": false})",
                                R"({"do": "discard_events"})", R"({"do": "startup", "first": 13})",
                                R"({"do": "read_events", "timeout": 10, "host_actions": false})",
                                R"({"do": "log", "text": "game: went on"})"}));
  ASSERT_EQ(session.prepare(), "");
  session.startSdlMain();
  const bool stopped = session.awaitCompletionStoppingInStartUpStage(12);
  EXPECT_EQ(session.joinSdlMain(), 0);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(session.states().back(), OV_RENPY_STATE_FINISHED) << session.snapshots().back().json;
  const Lines log = e2e::engineLog(session);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &line) {
    return line.rfind("discard: ", 0) == 0;
  })) << session.logFile("log.txt");
  EXPECT_NE(std::find(log.begin(), log.end(), "host stop: quit event"), log.end()) << session.logFile("log.txt");
  EXPECT_EQ(std::find(log.begin(), log.end(), "game: went on"), log.end());
}

// A game waiting for a tap opens its window on the SDL 3 build and gets the tap.
TEST_F(Sdl3Session, AGameWaitingForATapGetsIt) {
  GameSession session(sdl3Game({R"({"do": "wait_tap", "width": 800, "height": 600, "timeout": 60})"}));
  ASSERT_EQ(session.prepare(), "");
  session.startSdlMain();
  e2e::awaitEngineLine(session, "display: package=renpy.pygame driver=android size=800x600");
  natives::input(OV_RENPY_INPUT_POINTER_DOWN, 0, 0, 0, 0.25f, 0.5f, 1);
  natives::input(OV_RENPY_INPUT_POINTER_UP, 0, 0, 0, 0.25f, 0.5f, 2);
  finish(session);
  const Lines log = e2e::engineLog(session);
  EXPECT_NE(std::find(log.begin(), log.end(), "event: mousebuttonup button=1 x=200 y=300"), log.end())
      << session.logFile("log.txt");
  EXPECT_NE(std::find(log.begin(), log.end(), "wait: tap (mousebuttonup)"), log.end());
  char hint[8];
  ov_sdl3_hint("ORVALE_RENPY_HOST_LIFECYCLE", hint, sizeof hint);
  EXPECT_STREQ(hint, "1") << "the SDL 3 backend ran the session's main loop";
}

}  // namespace

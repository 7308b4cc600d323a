// Whole Python 2.7 game sessions from Java through SDL_main, the cp27 substrate, CPython 2.7 and
// the stand-in 7.x engine, whose compiled modules come from the cp27 set: its window, events and
// clock are the set's pygame_sdl2 modules on real SDL 2.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ov_renpy/runtime_codes.h"
#include "testing/game_session_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

using bridge_test::GameSession;
using bridge_test::GameSetup;
using bridge_test::Snapshot;
namespace natives = bridge_test::natives;

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

GameSetup py27Game(std::vector<std::string> steps) {
  GameSetup setup;
  setup.abi = "cp27";
  setup.steps = std::move(steps);
  return setup;
}

const char kCompiled[] =
    R"({"do": "compiled", "names": ["renpy.display.render", "pygame_sdl2.render", "_renpy"]})";

TEST(Python27GameSession, ARestartedGameAndASecondGameBothReachTheCompiledModules) {
  GameSession session(py27Game({R"({"do": "log", "text": "game: begins"})", kCompiled,
                                R"({"do": "progress", "seen": 2, "total": 5})", R"({"do": "frame"})",
                                R"({"do": "restart", "times": 1})", R"({"do": "log", "text": "game: ends"})",
                                R"({"do": "exit", "code": 0})"}));
  ASSERT_EQ(session.play(), 0);
  const auto &last = session.snapshots().back();
  EXPECT_EQ(session.states().back(), OV_RENPY_STATE_FINISHED) << last.json;
  EXPECT_EQ(last.error, "");
  EXPECT_EQ(last.pythonAbi, "cp27");
  EXPECT_EQ(last.seen, 2u);
  EXPECT_EQ(last.total, 5u);
  // The restart ran the game again in a new session module with the state the first run left.
  const std::string log = session.logFile("log.txt");
  EXPECT_TRUE(contains(log, "bootstrap: restarted, session=[('restarts', 1)]")) << log;
  EXPECT_FALSE(contains(log, "restarting in place")) << log;
  EXPECT_TRUE(contains(log, "compiled: renpy.display.render renpy.display.render")) << log;
  EXPECT_TRUE(contains(log, "compiled: pygame_sdl2.render pygame_sdl2.render")) << log;
  EXPECT_TRUE(contains(log, "game: ends")) << log;

  GameSession next(py27Game({kCompiled, R"({"do": "log", "text": "game: second"})", R"({"do": "exit"})"}));
  ASSERT_EQ(next.play(), 0);
  EXPECT_EQ(next.states().back(), OV_RENPY_STATE_FINISHED) << next.snapshots().back().json;
  const std::string second = next.logFile("log.txt");
  EXPECT_TRUE(contains(second, "compiled: renpy.display.render renpy.display.render")) << second;
  EXPECT_TRUE(contains(second, "game: second")) << second;
}

TEST(Python27GameSession, AReportedEngineFailureReachesJava) {
  GameSession session(py27Game({R"({"do": "report", "message": "the script broke", "code": 2})"}));
  session.play();
  const auto &last = session.snapshots().back();
  EXPECT_EQ(session.states().back(), OV_RENPY_STATE_FAILED) << last.json;
  EXPECT_TRUE(contains(last.error, "the script broke")) << last.error;
  EXPECT_TRUE(contains(session.logFile("traceback.txt"), "RuntimeError: the script broke"));
}

// A tap from Java at the window's centre-left, each time the snapshot shows a frame presented
// since the last tap: the game's window is up then (it presents on opening).
struct TapOnEachFrame {
  uint64_t tapped = 0;
  void operator()(const Snapshot &s) {
    if (s.presentedFrames <= tapped) return;
    tapped = s.presentedFrames;
    natives::input(OV_RENPY_INPUT_POINTER_DOWN, 0, 0, 0, 0.5f, 0.25f, 100);
    natives::input(OV_RENPY_INPUT_POINTER_UP, 0, 0, 0, 0.5f, 0.25f, 101);
  }
};

const char kTapWait[] = R"({"do": "wait_tap", "width": 320, "height": 200, "timeout": 30, "answer": "game: tapped"})";

// The game opens its window through pygame_sdl2, presents its first frame, and the tap Java sends
// ends its wait; a second game in the same process does the same from a clean start, its window
// opened anew after the first one's cleanup closed it.
TEST(Python27GameSession, TwoGamesInOneProcessEachGetTheTapInTheirWindow) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("game " + std::to_string(round));
    GameSession session(py27Game({R"({"do": "startup"})", kTapWait, R"({"do": "log", "text": "game: ends"})",
                                  R"({"do": "exit", "code": 0})"}));
    TapOnEachFrame tap;
    ASSERT_EQ(session.play(std::ref(tap)), 0);
    const Snapshot &last = session.snapshots().back();
    // A later session reuses the interpreter; its state 2 may pass between two snapshots.
    EXPECT_EQ(session.states().front(), OV_RENPY_STATE_CREATED) << last.json;
    EXPECT_EQ(session.states().back(), OV_RENPY_STATE_FINISHED) << last.json;
    EXPECT_EQ(last.error, "");
    EXPECT_TRUE(last.firstFrame) << last.json;
    EXPECT_EQ(last.stageFlags, uint64_t{OV_RENPY_STARTUP_COMPLETE | OV_RENPY_STARTUP_FIRST_FRAME});
    EXPECT_EQ(last.presentedFrames, 1u) << last.json;
    EXPECT_EQ(tap.tapped, 1u);

    const std::string log = session.logFile("log.txt");
    EXPECT_TRUE(contains(log, "display: package=pygame_sdl2 driver=offscreen size=320x200\n")) << log;
    EXPECT_TRUE(contains(log, "event: mousebuttonup button=1 x=160 y=50\nwait: tap (mousebuttonup)\ngame: tapped\n"))
        << log;
    EXPECT_TRUE(contains(log, "game: ends\n")) << log;
    EXPECT_TRUE(contains(log, "display: closed\n")) << "the cleanup closes the window\n" << log;
  }
}

// A same-game restart after the first frame: the host's cleanup closes the first run's window, and
// the restarted run opens its own, presents again and gets its tap.
TEST(Python27GameSession, ARestartedGameOpensItsWindowAgainAndGetsTheTap) {
  GameSession session(py27Game({kTapWait, R"({"do": "restart", "times": 1})", R"({"do": "log", "text": "game: ends"})",
                                R"({"do": "exit", "code": 0})"}));
  TapOnEachFrame tap;
  ASSERT_EQ(session.play(std::ref(tap)), 0);
  const Snapshot &last = session.snapshots().back();
  EXPECT_EQ(session.states().back(), OV_RENPY_STATE_FINISHED) << last.json;
  EXPECT_EQ(last.error, "");
  EXPECT_EQ(last.presentedFrames, 2u) << "one frame in each run\n" << last.json;
  EXPECT_EQ(tap.tapped, 2u);
  // log.txt is the restarted run's: the engine opens it anew at each bootstrap.
  const std::string log = session.logFile("log.txt");
  EXPECT_TRUE(contains(log, "bootstrap: restarted, session=[('restarts', 1)]")) << log;
  EXPECT_FALSE(contains(log, "restarting in place")) << log;
  EXPECT_TRUE(contains(log, "display: package=pygame_sdl2 driver=offscreen size=320x200\n")) << log;
  EXPECT_TRUE(contains(log, "wait: tap (mousebuttonup)\ngame: tapped\n")) << log;
  EXPECT_TRUE(contains(log, "game: ends\n")) << log;
}

// A stop from Java while the game waits in its window ends it cleanly; the next game plays.
TEST(Python27GameSession, AStopWhileTheGameWaitsInItsWindowEndsItCleanly) {
  GameSession session(py27Game({kTapWait, R"({"do": "log", "text": "after the wait"})", R"({"do": "exit", "code": 0})"}));
  bool stopped = false;
  ASSERT_EQ(session.play([&](const Snapshot &s) {
    if (!stopped && s.presentedFrames > 0) {
      stopped = true;
      natives::stop();
    }
  }), 0);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(session.states().back(), OV_RENPY_STATE_FINISHED) << session.snapshots().back().json;
  EXPECT_EQ(session.snapshots().back().reason, 0);
  const std::string log = session.logFile("log.txt");
  EXPECT_TRUE(contains(log, "host stop: ")) << log;
  EXPECT_FALSE(contains(log, "after the wait")) << log;
  EXPECT_TRUE(contains(log, "display: closed\n")) << log;

  GameSession next(py27Game({kTapWait, R"({"do": "exit", "code": 0})"}));
  TapOnEachFrame tap;
  ASSERT_EQ(next.play(std::ref(tap)), 0);
  EXPECT_EQ(next.states().back(), OV_RENPY_STATE_FINISHED) << next.snapshots().back().json;
  EXPECT_TRUE(contains(next.logFile("log.txt"), "wait: tap (mousebuttonup)\ngame: tapped\n")) << next.logFile("log.txt");
}

// A game that leaves its window open: the SDL 2 backend's forced teardown quits SDL at the session's
// end, warns once and keeps the session's status, and the next game opens a window of its own.
TEST(Python27GameSession, AWindowLeftOpenIsForcedShutAndTheNextGameOpensItsOwn) {
  GameSession session(py27Game({kTapWait, R"({"do": "leave_window"})", R"({"do": "exit", "code": 0})"}));
  TapOnEachFrame tap;
  ASSERT_EQ(session.play(std::ref(tap)), 0);
  EXPECT_EQ(session.states().back(), OV_RENPY_STATE_FINISHED) << session.snapshots().back().json;
  int warnings = 0;
  for (const std::string &line : session.logLines())
    warnings += line.find("Selected SDL 2 backend remained active; forcing subsystem teardown.") != std::string::npos;
  EXPECT_EQ(warnings, 1) << session.snapshots().back().json;
  EXPECT_FALSE(contains(session.logFile("log.txt"), "display: closed")) << session.logFile("log.txt");

  GameSession next(py27Game({kTapWait, R"({"do": "exit", "code": 0})"}));
  TapOnEachFrame nextTap;
  ASSERT_EQ(next.play(std::ref(nextTap)), 0) << next.logFile("log.txt");
  EXPECT_EQ(next.states().back(), OV_RENPY_STATE_FINISHED) << next.snapshots().back().json;
  const std::string log = next.logFile("log.txt");
  EXPECT_TRUE(contains(log, "display: package=pygame_sdl2 driver=offscreen size=320x200\n")) << log;
  EXPECT_TRUE(contains(log, "wait: tap (mousebuttonup)\ngame: tapped\n")) << log;
  EXPECT_TRUE(contains(log, "display: closed\n")) << log;
  EXPECT_FALSE(next.logged("forcing subsystem teardown")) << "the next game closed its own window\n"
                                                          << next.snapshots().back().json;
  // Nothing of SDL's video outlives the session, counted or not.
  EXPECT_EQ(SDL_WasInit(0), 0u);
  EXPECT_EQ(SDL_GetCurrentVideoDriver(), nullptr) << SDL_GetCurrentVideoDriver();
}

}  // namespace

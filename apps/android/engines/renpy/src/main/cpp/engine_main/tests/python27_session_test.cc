// Whole Python 2.7 game sessions from Java through SDL_main, the cp27 substrate, CPython 2.7 and
// the stand-in 7.x engine, whose compiled modules come from the cp27 set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ov_renpy/runtime_codes.h"
#include "testing/game_session_fixture.h"

namespace {

using bridge_test::GameSession;
using bridge_test::GameSetup;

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

}  // namespace

// Input from Java through the bridge, the runtime and the SDL 2 backend into the SDL event queue
// that the stand-in engine reads, in a whole session per case: on the cp312 substrate with the
// 8.x engine and on the cp27 substrate with the 7.x engine, whose pygame_sdl2 modules come from
// the cp27 set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lifecycle/e2e_tests/engine_probe.h"
#include "ov_renpy/runtime_codes.h"
#include "testing/game_session_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

namespace natives = bridge_test::natives;
using bridge_test::GameSession;
using e2e::finish;
using e2e::game;
using e2e::key;
using Lines = std::vector<std::string>;

constexpr int kScancodeA = 4, kScancodeG = 10;
constexpr int kAndroidBack = 4, kAndroidMenu = 82, kAndroidVolumeUp = 24;
constexpr int kControllerId = 7, kJoyButtonDown = 0x603;

class InputReachesEngine : public testing::TestWithParam<const char *> {
 protected:
  bridge_test::GameSetup abiGame(std::vector<std::string> steps) const { return game(std::move(steps), GetParam()); }
};

// One event of each kind, sent from one Java thread, is read by the engine in the order sent.
TEST_P(InputReachesEngine, TouchKeyTextAndControllerArriveInOrder) {
  GameSession session(abiGame({R"({"do": "read_events", "width": 640, "height": 360, "timeout": 60,
                                "until": {"type": "textinput", "text": "end"}})"}));
  e2e::startReading(session);

  natives::input(OV_RENPY_INPUT_POINTER_DOWN, 0, 0, 0, 0.5f, 0.25f, 100);
  natives::input(OV_RENPY_INPUT_POINTER_UP, 0, 0, 0, 0.5f, 0.25f, 101);
  key(kScancodeA, 102);
  natives::input(OV_RENPY_INPUT_HOST_COMMAND, 0, OV_RENPY_HOST_COMMAND_BEGIN_TEXT, 0, 0.0f, 0.0f, 103);
  EXPECT_EQ(natives::text("h\xc3\xa9llo"), "");
  natives::extended(OV_RENPY_EXT_CONTROLLER_ATTACH, kControllerId, 0, 104, 0.0f, 0.0f, 0.0f);
  natives::extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kControllerId, 0, 105, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(natives::text("end"), "");
  finish(session);

  Lines read;
  for (const std::string &line : e2e::inputEvents(session)) {
    // The controller's device announcements are SDL's own; its button press is what was sent.
    if (line.rfind("event: other", 0) == 0 && line != "event: other sdl_type=" + std::to_string(kJoyButtonDown))
      continue;
    read.push_back(line);
  }
  EXPECT_EQ(read, (Lines{
                      "event: mousemotion x=320 y=90",
                      "event: mousebuttondown button=1 x=320 y=90",
                      "event: mousemotion x=320 y=90",
                      "event: mousebuttonup button=1 x=320 y=90",
                      "event: keydown key=97 scancode=4",
                      "event: keyup key=97 scancode=4",
                      "event: textinput text=h\xc3\xa9llo",
                      "event: other sdl_type=1539",
                      "event: textinput text=end",
                  }))
      << session.logFile("log.txt");
}

// BACK and MENU reach the engine as the keys it mapped them to, and only once it has; Java keeps
// every key the engine did not claim.
TEST_P(InputReachesEngine, BackAndMenuFollowTheEnginesKeyMap) {
  const std::string mapBack = R"({"do": "map_key", "key": 4, "target": 41})";
  const std::string mapMenu = R"({"do": "map_key", "key": 82, "target": 118})";
  GameSession session(abiGame({R"({"do": "read_events", "timeout": 60, "until": {"type": "keyup", "scancode": 10}})",
                               mapBack, mapMenu,
                               R"({"do": "read_events", "timeout": 60, "until": {"type": "keyup", "scancode": 118}})"}));
  e2e::startReading(session);
  EXPECT_FALSE(natives::androidKey(kAndroidBack, true, 200)) << "not mapped yet";
  EXPECT_FALSE(natives::androidKey(kAndroidMenu, true, 201));
  key(kScancodeG, 202);

  e2e::awaitEngineLine(session, "read: ready", 2);
  EXPECT_TRUE(natives::androidKey(kAndroidBack, true, 300));
  EXPECT_TRUE(natives::androidKey(kAndroidBack, false, 301));
  EXPECT_FALSE(natives::androidKey(kAndroidVolumeUp, true, 302)) << "a key the engine never mapped";
  EXPECT_TRUE(natives::androidKey(kAndroidMenu, true, 303));
  EXPECT_TRUE(natives::androidKey(kAndroidMenu, false, 304));
  finish(session);

  const Lines log = e2e::engineLog(session);
  EXPECT_NE(std::find(log.begin(), log.end(), "map_key: 4->41 True"), log.end()) << session.logFile("log.txt");
  EXPECT_NE(std::find(log.begin(), log.end(), "map_key: 82->118 True"), log.end());
  EXPECT_EQ(e2e::inputEvents(session), (Lines{
                                           "event: keydown key=103 scancode=10",
                                           "event: keyup key=103 scancode=10",
                                           "event: keydown key=27 scancode=41",
                                           "event: keyup key=27 scancode=41",
                                           "event: keydown key=1073741942 scancode=118",
                                           "event: keyup key=1073741942 scancode=118",
                                       }))
      << "nothing reached the engine for the unmapped presses";
  EXPECT_FALSE(natives::androidKey(kAndroidBack, true, 400)) << "the session has completed";
}

// The activity's window loses focus on pause: a tap then reaches no game, and the bridge says why
// once; after the resume the window has focus again and the next tap arrives.
TEST_P(InputReachesEngine, APausedWindowRefusesTapsUntilTheResume) {
  GameSession session(abiGame({R"({"do": "read_events", "width": 640, "height": 360, "timeout": 60,
                                "until": {"type": "keyup", "scancode": 10}})"}));
  e2e::startReading(session);
  ASSERT_TRUE(bridge_test::activityStep("pause"));
  for (int64_t time : {100, 200}) {
    natives::input(OV_RENPY_INPUT_POINTER_DOWN, 0, 0, 0, 0.5f, 0.5f, time);
    natives::input(OV_RENPY_INPUT_POINTER_UP, 0, 0, 0, 0.5f, 0.5f, time + 1);
  }
  // Focus changes at once, as on the device; the taps must meet the engine before the resume.
  e2e::onEngine([] {});
  ASSERT_TRUE(bridge_test::activityStep("resume"));
  natives::input(OV_RENPY_INPUT_POINTER_DOWN, 0, 0, 0, 0.25f, 0.5f, 300);
  natives::input(OV_RENPY_INPUT_POINTER_UP, 0, 0, 0, 0.25f, 0.5f, 301);
  key(kScancodeG, 302);
  finish(session);

  EXPECT_EQ(e2e::inputEvents(session), (Lines{
                                           "event: mousemotion x=160 y=180",
                                           "event: mousebuttondown button=1 x=160 y=180",
                                           "event: mousemotion x=160 y=180",
                                           "event: mousebuttonup button=1 x=160 y=180",
                                           "event: keydown key=103 scancode=10",
                                           "event: keyup key=103 scancode=10",
                                       }))
      << session.logFile("log.txt");
  Lines refusals;
  for (const std::string &line : session.logLines()) {
    if (line.rfind("input refused: ", 0) == 0) refusals.push_back(line);
  }
  ASSERT_EQ(refusals.size(), 1u) << "four refused pointer events, one line";
  EXPECT_EQ(refusals[0].rfind("input refused: send_input answered 4 (", 0), 0u) << refusals[0];
}

INSTANTIATE_TEST_SUITE_P(Substrates, InputReachesEngine, testing::Values("cp312", "cp27"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace

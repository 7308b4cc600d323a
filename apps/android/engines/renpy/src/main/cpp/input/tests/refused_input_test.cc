// A refused input reaches no Java caller, so the bridge logs the first refusal of each status in a
// session: once, with the call and the status, into the Android log and the snapshot's log ring.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ov_renpy/runtime_codes.h"
#include "testing/bridge_testing.h"
#include "testing/engine_thread_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

namespace natives = bridge_test::natives;
using bridge_test::RecordingRuntime;
using RefusedInput = EngineThreadTest;

std::vector<std::string> ringLines(ov_bridge::Session &session) {
  std::lock_guard<std::mutex> lock(session.statusMutex);
  return {session.logs.begin(), session.logs.end()};
}

void tap() {
  natives::input(OV_RENPY_INPUT_POINTER_DOWN, 0, 0, 0, 0.5f, 0.5f, 1);
  natives::input(OV_RENPY_INPUT_POINTER_UP, 0, 0, 0, 0.5f, 0.5f, 2);
}

TEST_F(RefusedInput, EachStatusIsLoggedOnceWithTheCallThatAnsweredIt) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  // The runtime answers when the engine thread runs the task.
  RecordingRuntime::answerInput(OV_RENPY_STATUS_WRONG_STATE);
  tap();
  natives::text(std::string("hi"));
  runEngineTasks();
  RecordingRuntime::answerInput(OV_RENPY_STATUS_INPUT_REFUSED);
  natives::extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 0, 0, 3, 0.0f, 0.0f, 0.0f);
  tap();
  runEngineTasks();
  RecordingRuntime::answerInput(OV_RENPY_STATUS_OK);
  tap();
  runEngineTasks();

  EXPECT_EQ(RecordingRuntime::calls("send_input").size(), 6u) << "a refusal must not stop later input";
  EXPECT_EQ(ringLines(*session),
            (std::vector<std::string>{
                "input refused: send_input answered 4 (wrong state, busy or not owned); later refusals with 4 are "
                "not logged",
                "input refused: send_extended_input answered 5 (input refused); later refusals with 5 are not logged",
            }));
}

TEST_F(RefusedInput, AcceptedInputLogsNothing) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  tap();
  natives::text(std::string("hi"));
  runEngineTasks();
  EXPECT_TRUE(ringLines(*session).empty());
}

// The record is the Session's: the next session logs its own first refusal again.
TEST_F(RefusedInput, ANewSessionLogsAgain) {
  RecordingRuntime::answerInput(OV_RENPY_STATUS_WRONG_STATE);
  for (const char *name : {"/first", "/second"}) {
    auto session = bridge_test::prepareSession(dir_.path() + name);
    ASSERT_NE(session, nullptr);
    RecordingRuntime::install(*session);
    tap();
    tap();
    runEngineTasks();
    EXPECT_EQ(ringLines(*session).size(), 1u) << name;
    ov_renpy_bridge_testing_finish_session(session);
  }
}

}  // namespace

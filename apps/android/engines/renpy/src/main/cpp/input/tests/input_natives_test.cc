// stop, input and extended from Java: the records the runtime gets, the order and thread the
// tasks run in, and what happens without a Session or a runtime.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "testing/bridge_testing.h"
#include "testing/engine_thread_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

namespace natives = bridge_test::natives;
using bridge_test::RecordingRuntime;
using bridge_test::RuntimeCall;
using InputNatives = EngineThreadTest;

// Compares raw bytes, so fields that expected{} leaves at zero are checked as well as the named
// ones, and floats must agree bit for bit: 0.0f and -0.0f would count as different.
bool sameBytes(const void *a, const void *b, size_t size) { return std::memcmp(a, b, size) == 0; }

struct InputCase {
  const char *name;
  int32_t type, index, code, modifiers;
  float x, y;
  int64_t timeMs;
};
void PrintTo(const InputCase &c, std::ostream *os) { *os << c.name; }

// The bridge checks nothing: values the runtime refuses are posted as they are.
const InputCase kInputCases[] = {
    {"TouchDown", 1, 0, 0, 0, 0.25f, 0.75f, 1000},
    {"SecondPointerMove", 2, 1, 0, 0, 0.5f, 0.5f, 1001},
    {"OutsideTheWindow", 3, 0, 0, 0, -0.5f, 1.5f, 1002},
    {"KeyDown", 5, 0, 41, 0, 0.0f, 0.0f, 1003},
    {"KeyWithModifiers", 6, 0, 41, 0x40, 0.0f, 0.0f, 1004},
    {"HostCommand", 7, 0, 6, 0, 0.0f, 0.0f, 1005},
    {"UnknownType", 99, -7, -1, -1, 0.0f, 0.0f, -1},
    {"LargestTimeStamp", 1, 0, 0, 0, 1.0f, 1.0f, std::numeric_limits<int64_t>::max()},
};

class InputRecordTest : public EngineThreadTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputRecordTest, RuntimeGetsTheValuesUnchanged) {
  ASSERT_NE(prepareWithRuntime(), nullptr);
  const InputCase &c = GetParam();
  natives::input(c.type, c.index, c.code, c.modifiers, c.x, c.y, c.timeMs);
  runEngineTasks();

  OVRenPyInputEventV1 expected{};
  // The size is a literal, not sizeof, so a struct that changed its size would no longer match
  // even if the bridge filled the field with sizeof.
  expected.size = 40;
  expected.type = static_cast<uint32_t>(c.type);
  // The casts wrap negatives instead of refusing them: UnknownType's time -1 becomes
  // 0xFFFFFFFFFFFFFFFF, and its modifiers -1 become 0xFFFFFFFF.
  expected.time_ms = static_cast<uint64_t>(c.timeMs);
  expected.pointer_id = c.index;
  expected.x = c.x;
  expected.y = c.y;
  expected.code = c.code;
  expected.modifiers = static_cast<uint32_t>(c.modifiers);
  const auto calls = RecordingRuntime::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "send_input");
  EXPECT_EQ(calls[0].runtime, RecordingRuntime::handle());
  EXPECT_TRUE(sameBytes(&calls[0].input, &expected, sizeof expected));
}

// The lambda turns each case name into the test's suffix, as in
// Events/InputRecordTest.RuntimeGetsTheValuesUnchanged/TouchDown; names must therefore be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Events, InputRecordTest, ::testing::ValuesIn(kInputCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ExtendedCase {
  const char *name;
  int32_t type, device, control;
  int64_t timeMs;
  float value, x, y;
};
void PrintTo(const ExtendedCase &c, std::ostream *os) { *os << c.name; }

// OutOfRange carries a negative device and time and coordinates of a billion either way, so a
// range check or clamping in the bridge would change or lose its record.
const ExtendedCase kExtendedCases[] = {
    {"ControllerAttach", 1, 3, 0, 10, 0.0f, 0.0f, 0.0f}, {"ControllerButton", 3, 3, 14, 11, 1.0f, 0.0f, 0.0f},
    {"ControllerAxis", 4, 3, 2, 12, -0.75f, 0.0f, 0.0f}, {"RelativeMotion", 5, 0, 0, 13, 0.0f, -0.25f, 0.5f},
    {"Wheel", 7, 0, 0, 14, 0.0f, 0.0f, -120.0f},         {"InputReset", 8, 0, 0, 15, 0.0f, 0.0f, 0.0f},
    {"OutOfRange", 42, -1, 99, -5, 3.0f, 1e9f, -1e9f},
};

class ExtendedRecordTest : public EngineThreadTest, public ::testing::WithParamInterface<ExtendedCase> {};

TEST_P(ExtendedRecordTest, RuntimeGetsTheValuesUnchanged) {
  ASSERT_NE(prepareWithRuntime(), nullptr);
  const ExtendedCase &c = GetParam();
  natives::extended(c.type, c.device, c.control, c.timeMs, c.value, c.x, c.y);
  runEngineTasks();

  OVRenPyExtendedInputEventV1 expected{};
  expected.size = 40;
  expected.type = static_cast<uint32_t>(c.type);
  expected.time_ms = static_cast<uint64_t>(c.timeMs);
  expected.device = c.device;
  expected.control = c.control;
  expected.value = c.value;
  expected.x = c.x;
  expected.y = c.y;
  const auto calls = RecordingRuntime::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "send_extended_input");
  EXPECT_EQ(calls[0].runtime, RecordingRuntime::handle());
  EXPECT_TRUE(sameBytes(&calls[0].extended, &expected, sizeof expected));
}

INSTANTIATE_TEST_SUITE_P(Events, ExtendedRecordTest, ::testing::ValuesIn(kExtendedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// NaN is unequal even to itself, so EXPECT_EQ on x could not pass; isnan accepts whichever NaN
// bits arrive.
TEST_F(InputNatives, NaNCoordinatesArePostedAsTheyAre) {
  ASSERT_NE(prepareWithRuntime(), nullptr);
  natives::input(2, 0, 0, 0, std::nanf(""), 0.5f, 7);
  runEngineTasks();
  const auto calls = RecordingRuntime::calls("send_input");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(std::isnan(calls[0].input.x));
}

// Posting does not run anything; the engine thread runs the tasks later, in posting order, also
// for events posted from another Java thread.
TEST_F(InputNatives, EventsRunOnTheEngineThreadInTheOrderPosted) {
  ASSERT_NE(prepareWithRuntime(), nullptr);
  natives::input(1, 0, 0, 0, 0.5f, 0.5f, 1);
  // The thread is joined at once, which fixes the posting order: its key and text come after the
  // first input and before the extended event below.
  std::thread([] {
    natives::input(5, 0, 41, 0, 0.0f, 0.0f, 2);
    natives::text(std::string("hi"));
  }).join();
  natives::extended(3, 1, 0, 3, 1.0f, 0.0f, 0.0f);
  EXPECT_TRUE(RecordingRuntime::calls().empty()) << "natives must not call the runtime themselves";

  runEngineTasks();
  EXPECT_EQ(RecordingRuntime::names(),
            (std::vector<std::string>{"send_input", "send_input", "send_text", "send_extended_input"}));
  const auto calls = RecordingRuntime::calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].input.type, 1u);
  EXPECT_EQ(calls[1].input.code, 41);
  EXPECT_EQ(calls[2].text, "hi");
  EXPECT_EQ(calls[3].extended.type, 3u);
  // The test thread acts as the engine thread, since runEngineTasks runs the queue on its caller;
  // events posted by the joined thread must carry this id too.
  for (const RuntimeCall &call : calls) EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.name;
}

// Each of the four natives is called with no Session; the late Session would expose an event kept
// in a global queue, because runEngineTasks would then hand it to the recorder.
TEST_F(InputNatives, WithoutASessionNothingIsQueued) {
  natives::input(1, 0, 0, 0, 0.5f, 0.5f, 1);
  EXPECT_EQ(natives::text(std::string("lost")), "");
  natives::extended(3, 1, 0, 3, 1.0f, 0.0f, 0.0f);
  natives::stop();

  // A Session that comes later does not inherit them.
  ASSERT_NE(prepareWithRuntime(), nullptr);
  runEngineTasks();
  EXPECT_TRUE(RecordingRuntime::calls().empty());
}

TEST_F(InputNatives, EventsOfACompletedSessionAreDropped) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  // Only the flag is set and the session is not finished, so the flag by itself has to keep both
  // events from the runtime.
  session->completed.store(true);
  natives::input(1, 0, 0, 0, 0.5f, 0.5f, 1);
  natives::extended(8, 0, 0, 2, 0.0f, 0.0f, 0.0f);
  runEngineTasks();
  EXPECT_TRUE(RecordingRuntime::calls().empty());
}

// Tasks queued before SDL_main has made the runtime wait for it.
TEST_F(InputNatives, EventsQueuedBeforeTheRuntimeReachItOnceItExists) {
  auto session = prepare();
  ASSERT_NE(session, nullptr);
  natives::input(1, 0, 0, 0, 0.5f, 0.5f, 1);
  // The runtime arrives after the event was posted, so the task must look it up when it runs; a
  // handle taken at posting time would be missing.
  RecordingRuntime::install(*session);
  runEngineTasks();
  EXPECT_EQ(RecordingRuntime::names(), std::vector<std::string>{"send_input"});
}

TEST_F(InputNatives, StopMarksTheExitAndAsksTheRuntimeToStop) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  natives::stop();
  // The flag must be up as soon as stop returns, before the engine thread has run anything;
  // request_stop itself waits for runEngineTasks.
  EXPECT_TRUE(session->exitRequested.load());
  EXPECT_TRUE(RecordingRuntime::calls().empty());
  runEngineTasks();
  const auto calls = RecordingRuntime::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "request_stop");
  EXPECT_EQ(calls[0].runtime, RecordingRuntime::handle());
}

// A stop queued behind a backlog of input runs first; repeated stops while it waits queue nothing.
TEST_F(InputNatives, AStopRunsAheadOfQueuedInputAndRepeatedStopsQueueOne) {
  ASSERT_NE(prepareWithRuntime(), nullptr);
  natives::input(5, 0, 41, 0, 0.0f, 0.0f, 1);
  natives::input(6, 0, 41, 0, 0.0f, 0.0f, 2);
  natives::stop();
  // This second stop finds the first still waiting and adds nothing, so the run yields
  // request_stop once, ahead of the two key events posted earlier.
  natives::stop();
  runEngineTasks();
  EXPECT_EQ(RecordingRuntime::names(), (std::vector<std::string>{"request_stop", "send_input", "send_input"}));
  natives::stop();
  runEngineTasks();
  // The recorder keeps calls across runs: one request_stop from the first run plus one from this
  // later stop makes 2.
  EXPECT_EQ(RecordingRuntime::calls("request_stop").size(), 2u) << "a stop after the last one ran is queued again";
}

// Attach and detach of one controller, repeated while they wait, reach the engine as the latest
// one; a button between them keeps the order Java sent.
TEST_F(InputNatives, RepeatedAttachAndDetachOfAControllerCoalesceUnlessOtherEventsOfItCameBetween) {
  ASSERT_NE(prepareWithRuntime(), nullptr);
  // The loop posts 150 events but leaves one per controller: device 1 ends on detach, device 2 on
  // attach. The button then closes device 2's pending entry, so the detach and attach after it
  // merge into a new attach behind the button, giving four records in all.
  for (int i = 0; i < 50; ++i) {
    natives::extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 1, 0, i, 0.0f, 0.0f, 0.0f);
    natives::extended(OV_RENPY_EXT_CONTROLLER_DETACH, 1, 0, i, 0.0f, 0.0f, 0.0f);
    natives::extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 2, 0, i, 0.0f, 0.0f, 0.0f);
  }
  natives::extended(OV_RENPY_EXT_CONTROLLER_BUTTON, 2, 3, 100, 1.0f, 0.0f, 0.0f);
  natives::extended(OV_RENPY_EXT_CONTROLLER_DETACH, 2, 0, 101, 0.0f, 0.0f, 0.0f);
  natives::extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 2, 0, 102, 0.0f, 0.0f, 0.0f);
  runEngineTasks();
  std::vector<std::pair<uint32_t, int32_t>> sent;
  for (const RuntimeCall &call : RecordingRuntime::calls("send_extended_input")) {
    sent.emplace_back(call.extended.type, call.extended.device);
  }
  const std::vector<std::pair<uint32_t, int32_t>> expected = {
      {OV_RENPY_EXT_CONTROLLER_DETACH, 1}, {OV_RENPY_EXT_CONTROLLER_ATTACH, 2},
      {OV_RENPY_EXT_CONTROLLER_BUTTON, 2}, {OV_RENPY_EXT_CONTROLLER_ATTACH, 2}};
  EXPECT_EQ(sent, expected);

  // Device 1's last record was also a detach, yet this one must be sent: merging concerns waiting
  // events only, so the total goes from 4 to 5.
  natives::extended(OV_RENPY_EXT_CONTROLLER_DETACH, 1, 0, 200, 0.0f, 0.0f, 0.0f);
  runEngineTasks();
  EXPECT_EQ(RecordingRuntime::calls("send_extended_input").size(), 5u) << "once sent, the next one queues again";
}

// SDL_main then skips start; the queued stop finds no runtime and is used up.
TEST_F(InputNatives, StopBeforeTheRuntimeOnlyMarksTheExit) {
  auto session = prepare();
  ASSERT_NE(session, nullptr);
  natives::stop();
  EXPECT_TRUE(session->exitRequested.load());
  // Run while no runtime exists, this uses up the queued stop; the second run, after install,
  // therefore has nothing to deliver.
  runEngineTasks();
  RecordingRuntime::install(*session);
  runEngineTasks();
  EXPECT_TRUE(RecordingRuntime::calls().empty());
}

TEST_F(InputNatives, StopAfterTheSessionEndedChangesNothing) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  // Finishing comes first, so stop must not reach back to this session: its flag, still readable
  // through the test's own pointer, stays false.
  ov_renpy_bridge_testing_finish_session(session);
  natives::stop();
  runEngineTasks();
  EXPECT_FALSE(session->exitRequested.load());
  EXPECT_TRUE(RecordingRuntime::calls().empty());
}

}  // namespace

// The one audio interruption the runtime sees, from sequences of the system's interruptions
// (lifecycle 8 and 9 with their ids from Java), audio output restarts (10) and the game's own
// audio pause.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host_bridge/session_slots.h"
#include "testing/bridge_testing.h"
#include "testing/engine_thread_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

namespace natives = bridge_test::natives;
using bridge_test::RecordingRuntime;

// One event of a sequence. A kJava step goes through the engine queue with all three numbers; a
// kGamePause step is a direct call that uses type alone.
struct Step {
  enum Kind { kJava, kGamePause } kind;
  int type;  // kJava: the lifecycle type; kGamePause: 1 paused, 0 unpaused
  int value;
  int64_t detail;
};
Step java(int type, int value, int64_t detail) { return Step{Step::kJava, type, value, detail}; }
Step gamePaused(bool paused) { return Step{Step::kGamePause, paused ? 1 : 0, 0, 0}; }

// One call the runtime received. For types 8 and 9 the detail is the bridge's own running number,
// not the id Java gave: interruptions with ids 1, 2 and 10 arrive as 1, 2 and 3.
struct Sent {
  uint32_t type;
  uint32_t value;
  uint64_t detail;
  bool operator==(const Sent &o) const { return type == o.type && value == o.value && detail == o.detail; }
  friend std::ostream &operator<<(std::ostream &os, const Sent &s) {
    return os << "{" << s.type << ", " << s.value << ", " << s.detail << "}";
  }
};

struct SequenceCase {
  const char *name;
  std::vector<Step> steps;
  std::vector<Sent> sent;
  // Bit 1 stands for the system's interruption and bit 2 for the game's pause, so 0 means that
  // nothing is interrupting any more.
  uint32_t mask;  // left at the end
};
// GoogleTest prints this name for a failing case instead of the bytes of the struct.
void PrintTo(const SequenceCase &c, std::ostream *os) { *os << c.name; }

// The runtime hears of an interruption when the mask leaves 0 and of its end when it returns to 0.
// In LaterBeginTakesOverTheId the second begin therefore sends nothing but moves the last id to 2,
// so the end of 1 is stale and the end of 2 counts. In GamePauseDuringASystemInterruption the
// system's end asks for no resume, yet 9 arrives with value 1, because the game's unpause is what
// empties the mask. A detail of -1 is the largest unsigned id, so 5 after it is too low.
const SequenceCase kSequences[] = {
    {"BeginAndEndWithResume", {java(8, 0, 5), java(9, 1, 5)}, {{8, 0, 1}, {9, 1, 1}}, 0},
    {"EndWithoutResume", {java(8, 0, 5), java(9, 0, 5)}, {{8, 0, 1}, {9, 0, 1}}, 0},
    {"OnlyBitZeroOfTheValueIsPassed", {java(8, 0, 5), java(9, -2, 5)}, {{8, 0, 1}, {9, 0, 1}}, 0},
    {"OddValueMeansResume", {java(8, 0, 5), java(9, 0x7F, 5)}, {{8, 0, 1}, {9, 1, 1}}, 0},
    {"IdZeroBeginsNothing", {java(8, 0, 0)}, {}, 0},
    {"SameIdAgainIsIgnored", {java(8, 0, 5), java(8, 0, 5), java(9, 1, 5)}, {{8, 0, 1}, {9, 1, 1}}, 0},
    {"LowerIdAfterAnEndIsIgnored", {java(8, 0, 5), java(9, 1, 5), java(8, 0, 4)}, {{8, 0, 1}, {9, 1, 1}}, 0},
    {"StaleEndIsIgnored", {java(8, 0, 3), java(9, 1, 2)}, {{8, 0, 1}}, 1},
    {"EndAfterAStaleEnd", {java(8, 0, 3), java(9, 1, 2), java(9, 1, 3)}, {{8, 0, 1}, {9, 1, 1}}, 0},
    {"EndWithoutABegin", {java(9, 1, 0), java(9, 1, 7)}, {}, 0},
    {"SecondEndSendsNothing", {java(8, 0, 3), java(9, 1, 3), java(9, 1, 3)}, {{8, 0, 1}, {9, 1, 1}}, 0},
    {"LaterBeginTakesOverTheId",
     {java(8, 0, 1), java(8, 0, 2), java(9, 1, 1), java(9, 1, 2)},
     {{8, 0, 1}, {9, 1, 1}},
     0},
    {"EachInterruptionGetsTheNextNumber",
     {java(8, 0, 1), java(9, 1, 1), java(8, 0, 2), java(9, 0, 2), java(8, 0, 10), java(9, 1, 10)},
     {{8, 0, 1}, {9, 1, 1}, {8, 0, 2}, {9, 0, 2}, {8, 0, 3}, {9, 1, 3}},
     0},
    {"IdsCompareAsUnsigned", {java(8, 0, -1), java(9, 1, -1), java(8, 0, 5)}, {{8, 0, 1}, {9, 1, 1}}, 0},
    {"SystemInterruptionDuringTheGamePause",
     {gamePaused(true), java(8, 0, 1), java(9, 0, 1), gamePaused(false)},
     {{8, 0, 1}, {9, 1, 1}},
     0},
    {"GamePauseDuringASystemInterruption",
     {java(8, 0, 1), gamePaused(true), java(9, 0, 1), gamePaused(false)},
     {{8, 0, 1}, {9, 1, 1}},
     0},
    {"GameUnpausesFirst",
     {java(8, 0, 1), gamePaused(true), gamePaused(false), java(9, 0, 1)},
     {{8, 0, 1}, {9, 0, 1}},
     0},
    {"SystemEndLeavesTheGamePause", {gamePaused(true), java(8, 0, 4), java(9, 1, 4)}, {{8, 0, 1}}, 2},
    {"RestartIsDroppedDuringASystemInterruption",
     {java(8, 0, 1), java(10, 3, 9), java(9, 1, 1), java(10, 3, 9)},
     {{8, 0, 1}, {9, 1, 1}, {10, 3, 9}},
     0},
    {"RestartIsDroppedDuringTheGamePause",
     {gamePaused(true), java(10, 0, 0), gamePaused(false), java(10, 0, 0)},
     {{8, 0, 1}, {9, 1, 1}, {10, 0, 0}},
     0},
    {"RestartWhileIdleGoesThroughUnchanged", {java(10, -1, -1)}, {{10, 0xFFFFFFFFu, UINT64_MAX}}, 0},
    {"OtherTypesPassDuringAnInterruption", {java(8, 0, 1), java(5, 2, 3)}, {{8, 0, 1}, {5, 2, 3}}, 1},
};

class AudioInterruptionTest : public EngineThreadTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(AudioInterruptionTest, RuntimeSeesOneInterruptionAtATime) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  for (const Step &step : GetParam().steps) {
    if (step.kind == Step::kJava) {
      // The queue is drained after each Java event, since the game's pause takes effect at once
      // and would otherwise overtake events still waiting.
      natives::lifecycle(step.type, step.value, step.detail);
      runEngineTasks();
    } else {
      ASSERT_EQ(ov_renpy_android_set_game_audio_paused(step.type), 1);
    }
  }
  std::vector<Sent> sent;
  // The recording is read unfiltered, so a call to another runtime function fails the name check
  // instead of going unnoticed.
  for (const auto &call : RecordingRuntime::calls()) {
    EXPECT_EQ(call.name, "forward_lifecycle_with_details");
    EXPECT_EQ(call.details.size, 16u);
    sent.push_back(Sent{call.lifecycleType, call.details.value, call.details.detail});
  }
  EXPECT_EQ(sent, GetParam().sent);
  // The mask shows what the calls cannot: after a stale end nothing more was sent, but the
  // interruption must still be open.
  EXPECT_EQ(session->audioInterruptionMask, GetParam().mask);
}

INSTANTIATE_TEST_SUITE_P(Sequences, AudioInterruptionTest, ::testing::ValuesIn(kSequences),
                         [](const auto &info) { return std::string(info.param.name); });

using AudioInterruptionState = EngineThreadTest;

// The state is the Session's: ids from an earlier Session do not hold back a new one.
TEST_F(AudioInterruptionState, ANewSessionStartsAfresh) {
  auto first = prepareWithRuntime();
  ASSERT_NE(first, nullptr);
  // The interruption is left open with a high id. If the last id or the mask carried over, the
  // begin with id 1 below would be ignored.
  natives::lifecycle(8, 0, 50);
  runEngineTasks();
  ov_renpy_bridge_testing_finish_session(first);
  first.reset();

  auto second = prepareWithRuntime();
  ASSERT_NE(second, nullptr);
  natives::lifecycle(8, 0, 1);
  runEngineTasks();
  const auto calls = RecordingRuntime::calls();
  // The two calls are the two begins; ending the first Session in the middle of its interruption
  // adds no end.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].lifecycleType, 8u);
  EXPECT_EQ(calls[1].details.detail, 1u) << "the second Session numbers from 1 again";
  EXPECT_EQ(second->lastSystemInterruptionId, 1u);
}

}  // namespace

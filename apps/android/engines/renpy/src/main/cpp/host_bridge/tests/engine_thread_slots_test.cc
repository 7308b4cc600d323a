// lifecycle_ack, map_key and set_game_audio_paused: engine-thread slots of a Session with a
// runtime.
#include <gtest/gtest.h>

#include <ov_platform/log_capture.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host_bridge/session_slots.h"
#include "host_bridge/tests/slot_fixture.h"

namespace {

using bridge_test::FakeRuntime;
using bridge_test::LifecycleCall;
using EngineThreadSlotTest = SessionSlotTest;

// Tag, priority and whole text must all match. Priority 4 is Android's info level, so the same
// words logged as a warning, or as part of a longer line, do not count.
bool logged(const std::string &text) {
  for (const auto &line : ov_platform::CapturedLogs()) {
    if (line.tag == "OVRenPy" && line.priority == 4 && line.text == text) return true;
  }
  return false;
}

// expected serves twice: it is the return value, and 1 also demands the acknowledgement line in
// the log while 0 demands its absence.
struct AckCase {
  const char *name;
  const char *step;
  int expected;
};
void PrintTo(const AckCase &c, std::ostream *os) { *os << c.name; }

// The refused rows pin an exact, case-sensitive match: a capital I, one trailing space, a
// plausible but unknown step and the empty string must each fail.
const AckCase kAckCases[] = {
    {"Initialize", "initialize", 1},
    {"ArmOnStop", "armOnStop", 1},
    {"FinishOnPause", "finishOnPause", 1},
    {"FinishOnStop", "finishOnStop", 1},
    {"CapitalisedInitialize", "Initialize", 0},
    {"TrailingSpace", "initialize ", 0},
    {"UnknownStep", "finishOnResume", 0},
    {"Empty", "", 0},
};

class LifecycleAckTest : public SessionSlotTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(LifecycleAckTest, AcknowledgesOnlyTheKnownSteps) {
  prepareWithRuntime();
  // Clearing after the preparation leaves only what the call itself logs for the check below.
  ov_platform_log_clear();
  EXPECT_EQ(ov_renpy_android_lifecycle_ack(GetParam().step), GetParam().expected);
  EXPECT_EQ(logged(std::string("Android lifecycle acknowledged: ") + GetParam().step), GetParam().expected == 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, LifecycleAckTest, ::testing::ValuesIn(kAckCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Null cannot be a row of the table, because the parameterised test builds a std::string from the
// step.
TEST_F(EngineThreadSlotTest, NullStepIsRefused) {
  prepareWithRuntime();
  EXPECT_EQ(ov_renpy_android_lifecycle_ack(nullptr), 0);
}

// Every engine-thread slot refuses, changing nothing, outside its conditions.
struct RefusalCase {
  // Each row selects what exists and which thread calls. runtime is read only when prepare is
  // true.
  const char *name;
  bool prepare;
  bool runtime;
  bool offEngineThread;
};
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// Each row breaks one condition: the last one has both a Session and a runtime, so only the
// calling thread can cause its refusal.
const RefusalCase kRefusalCases[] = {
    {"NoSession", false, false, false},
    {"NoRuntime", true, false, false},
    {"OffTheEngineThread", true, true, true},
};

class EngineThreadRefusalTest : public SessionSlotTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EngineThreadRefusalTest, SlotsRefuseAndChangeNothing) {
  std::shared_ptr<ov_bridge::Session> session;
  // session stays null in the NoSession row, and the field checks at the end are then skipped.
  if (GetParam().prepare) session = GetParam().runtime ? prepareWithRuntime() : prepare();
  ov_platform_log_clear();
  // Held in a lambda so that the same four calls run on either thread. The key targets and the
  // pause flag are nonzero, so a call that took effect would show in the fields checked below.
  auto callSlots = [] {
    EXPECT_EQ(ov_renpy_android_lifecycle_ack("initialize"), 0);
    EXPECT_EQ(ov_renpy_android_map_key(4, 7), 0);
    EXPECT_EQ(ov_renpy_android_map_key(82, 7), 0);
    EXPECT_EQ(ov_renpy_android_set_game_audio_paused(1), 0);
  };
  if (GetParam().offEngineThread) {
    // The join orders the slot calls before the checks, which read the audio fields as plain
    // values.
    std::thread(callSlots).join();
  } else {
    callSlots();
  }
  EXPECT_FALSE(logged("Android lifecycle acknowledged: initialize"));
  EXPECT_TRUE(FakeRuntime::lifecycleCalls().empty());
  if (session) {
    EXPECT_EQ(session->backKeyTarget.load(), 0);
    EXPECT_EQ(session->menuKeyTarget.load(), 0);
    EXPECT_EQ(session->audioInterruptionMask, 0u);
    EXPECT_EQ(session->audioInterruptionSequence, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, EngineThreadRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The two keys keep separate targets: BACK goes from 7 to 0 while MENU stays at 3, and the refused
// key codes 5 and 111 alter neither.
TEST_F(EngineThreadSlotTest, MapKeyRoutesBackAndMenuOnly) {
  auto session = prepareWithRuntime();
  EXPECT_EQ(ov_renpy_android_map_key(4, 7), 1);
  EXPECT_EQ(ov_renpy_android_map_key(82, 3), 1);
  EXPECT_EQ(session->backKeyTarget.load(), 7);
  EXPECT_EQ(session->menuKeyTarget.load(), 3);

  EXPECT_EQ(ov_renpy_android_map_key(4, 0), 1) << "target 0 makes BACK unhandled again";
  EXPECT_EQ(session->backKeyTarget.load(), 0);
  EXPECT_EQ(ov_renpy_android_map_key(5, 9), 0);
  EXPECT_EQ(ov_renpy_android_map_key(111, 9), 0);
  EXPECT_EQ(session->backKeyTarget.load(), 0);
  EXPECT_EQ(session->menuKeyTarget.load(), 3);
}

using AudioPauseTest = SessionSlotTest;

// Repeated requests succeed without reaching the runtime again. The calls 1, 1, 0, 0, 1 give begin
// number 1, nothing, end number 1, nothing, begin number 2.
TEST_F(AudioPauseTest, PausingTwiceBeginsOneInterruptionAndUnpausingEndsItWithResume) {
  auto session = prepareWithRuntime();
  EXPECT_EQ(ov_renpy_android_set_game_audio_paused(1), 1);
  EXPECT_EQ(ov_renpy_android_set_game_audio_paused(1), 1);
  EXPECT_EQ(ov_renpy_android_set_game_audio_paused(0), 1);
  EXPECT_EQ(ov_renpy_android_set_game_audio_paused(0), 1) << "nothing to end, still 1";
  EXPECT_EQ(ov_renpy_android_set_game_audio_paused(1), 1);

  // The last number of each record ties an end to its begin: {8, 0, 1} is closed by {9, 1, 1}, and
  // the next begin takes 2.
  EXPECT_EQ(FakeRuntime::lifecycleCalls(),
            (std::vector<LifecycleCall>{{8, 0, 1}, {9, 1, 1}, {8, 0, 2}}));
  // The last call paused, so the game's bit (2) is still set and the system's bit (1) is clear.
  EXPECT_EQ(session->audioInterruptionMask, 2u);
}

// The system's interruption (bit 1) is driven by the lifecycle native on the engine thread; here
// the test stands in for it by setting the bit as that path leaves it.
TEST_F(AudioPauseTest, GamePauseDuringASystemInterruptionSendsNothing) {
  auto session = prepareWithRuntime();
  session->audioInterruptionMask = ov_bridge::kSystemAudioInterruption;
  session->audioInterruptionSequence = 5;  // the system interruption began as number 5

  // The mask goes from 1 to 3 and back to 1. It never leaves or reaches zero, so the runtime is
  // told of neither a begin nor an end.
  EXPECT_EQ(ov_renpy_android_set_game_audio_paused(1), 1);
  EXPECT_EQ(session->audioInterruptionMask, 3u);
  EXPECT_EQ(ov_renpy_android_set_game_audio_paused(0), 1);
  EXPECT_EQ(session->audioInterruptionMask, 1u);
  EXPECT_TRUE(FakeRuntime::lifecycleCalls().empty());
}

// The mask runs 1, 3, 2, 0: the system's end leaves the game's bit standing, and only the game's
// unpause empties the mask and sends the end.
TEST_F(AudioPauseTest, InterruptionEndsOnlyWhenBothSourcesHaveEndedWithItsOwnNumber) {
  auto session = prepareWithRuntime();
  session->audioInterruptionMask = ov_bridge::kSystemAudioInterruption;
  session->audioInterruptionSequence = 5;
  EXPECT_EQ(ov_renpy_android_set_game_audio_paused(1), 1);
  session->audioInterruptionMask &= ~ov_bridge::kSystemAudioInterruption;  // the system's end

  EXPECT_EQ(ov_renpy_android_set_game_audio_paused(0), 1);
  // The end carries 5, the number the system's interruption began with; the game's pause joined it
  // without taking a new number.
  EXPECT_EQ(FakeRuntime::lifecycleCalls(), (std::vector<LifecycleCall>{{9, 1, 5}}));
  EXPECT_EQ(session->audioInterruptionMask, 0u);
}

}  // namespace

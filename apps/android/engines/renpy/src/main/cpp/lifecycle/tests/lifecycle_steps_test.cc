// lifecycle from Java for the host's steps and the types the bridge passes through: what the
// runtime gets, and which steps first release held input through which host.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "session/loaded_substrate.h"
#include "testing/engine_thread_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

namespace natives = bridge_test::natives;
using bridge_test::RecordingRuntime;

// Both resets are noted in the same recording as the runtime's calls, so one list shows whether
// the reset came before the forward.
void noteSdl3Reset() { RecordingRuntime::note("sdl3 reset_input"); }
void noteSubstrateReset() { RecordingRuntime::note("substrate reset_keyboard_state"); }

// Has a reset and nothing else; the other entries stay null.
OVRenPySDL3HostOps sdl3OpsWithReset() {
  OVRenPySDL3HostOps ops{};
  ops.reset_input = noteSdl3Reset;
  return ops;
}
const OVRenPySDL3HostOps kSdl3Ops = sdl3OpsWithReset();

// The last value offers both resets at once, which makes the preference for the SDL 3 host
// visible: a substrate note would show up as an extra entry.
enum class Host { kNone, kSubstrateReset, kSdl3AndSubstrate };

struct StepCase {
  const char *name;
  int type;
  Host host;
  const char *reset;  // the note expected before the step, or null
};
void PrintTo(const StepCase &c, std::ostream *os) { *os << c.name; }

// Types 1 and 2 are stop and pause, the two that release held input; 3 and 4 are resume and start
// and must not, even when a reset is available.
const StepCase kStepCases[] = {
    {"StopResetsThroughTheSubstrate", 1, Host::kSubstrateReset, "substrate reset_keyboard_state"},
    {"PauseResetsThroughTheSubstrate", 2, Host::kSubstrateReset, "substrate reset_keyboard_state"},
    {"ResumeResetsNothing", 3, Host::kSubstrateReset, nullptr},
    {"StartResetsNothing", 4, Host::kSubstrateReset, nullptr},
    {"StopPrefersTheSdl3Host", 1, Host::kSdl3AndSubstrate, "sdl3 reset_input"},
    {"PausePrefersTheSdl3Host", 2, Host::kSdl3AndSubstrate, "sdl3 reset_input"},
    {"ResumeWithTheSdl3Host", 3, Host::kSdl3AndSubstrate, nullptr},
    {"StopWithoutAReset", 1, Host::kNone, nullptr},
    {"PauseWithoutAReset", 2, Host::kNone, nullptr},
};

class HostStepTest : public EngineThreadTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(HostStepTest, ForwardsTheStepAfterTheRightReset) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  const StepCase &c = GetParam();
  // A substrate is present in every case. For kNone its reset entry stays null, so those cases
  // exercise the check of the entry itself and not only that of the pointer to the substrate.
  auto substrate = std::make_shared<ov_bridge::LoadedSubstrate>();
  if (c.host != Host::kNone) substrate->initRecord.reset_keyboard_state = noteSubstrateReset;
  session->substrate = substrate;
  // The table has static storage, so the stored pointer stays valid for as long as the Session may
  // use it.
  if (c.host == Host::kSdl3AndSubstrate) session->sdl3HostOps.store(&kSdl3Ops);

  natives::lifecycle(c.type, 17, -2);
  runEngineTasks();

  std::vector<std::string> expected;
  if (c.reset != nullptr) expected.push_back(c.reset);
  expected.push_back("forward_lifecycle_with_details");
  // Compares the whole recording, so a missing, doubled or late reset fails as well as a wrong
  // one.
  EXPECT_EQ(RecordingRuntime::names(), expected);
  const auto forwarded = RecordingRuntime::calls("forward_lifecycle_with_details");
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_EQ(forwarded[0].runtime, RecordingRuntime::handle());
  EXPECT_EQ(forwarded[0].lifecycleType, static_cast<uint32_t>(c.type));
  EXPECT_EQ(forwarded[0].details.size, 16u);
  EXPECT_EQ(forwarded[0].details.value, 17u);
  // Java's signed -2 arrives as the unsigned value with the same bits, which is the largest one
  // less 1.
  EXPECT_EQ(forwarded[0].details.detail, std::numeric_limits<uint64_t>::max() - 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, HostStepTest, ::testing::ValuesIn(kStepCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Low memory, terminate, surface change and types the bridge does not know go through as they
// came, with no reset.
class PassThroughTest : public EngineThreadTest, public ::testing::WithParamInterface<int> {};

TEST_P(PassThroughTest, ForwardsTheTypeAndDetailsUnchanged) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  auto substrate = std::make_shared<ov_bridge::LoadedSubstrate>();
  // A working reset is supplied on purpose: if one of these types triggered it, the recording
  // would hold two calls instead of one.
  substrate->initRecord.reset_keyboard_state = noteSubstrateReset;
  session->substrate = substrate;

  // The detail needs more than 32 bits, so cutting it short on the way would show, and the value
  // -1 must arrive with all 32 bits set.
  natives::lifecycle(GetParam(), -1, 0x123456789LL);
  runEngineTasks();
  const auto calls = RecordingRuntime::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "forward_lifecycle_with_details");
  EXPECT_EQ(calls[0].lifecycleType, static_cast<uint32_t>(GetParam()));
  EXPECT_EQ(calls[0].details.size, 16u);
  EXPECT_EQ(calls[0].details.value, 0xFFFFFFFFu);
  EXPECT_EQ(calls[0].details.detail, 0x123456789ULL);
}

// Types 8, 9 and 10 are left out because they are not always forwarded. Test names may not contain
// a minus sign, so -1 is named Minus1.
INSTANTIATE_TEST_SUITE_P(Types, PassThroughTest, ::testing::Values(5, 6, 7, 0, 11, 1000, -1), [](const auto &info) {
  return info.param < 0 ? std::string("Minus") + std::to_string(-info.param)
                        : std::string("Type") + std::to_string(info.param);
});

using LifecycleNative = EngineThreadTest;

// Pause and resume take the host step path and 5 the other one; they must still share one queue,
// or 5 could change its place between them.
TEST_F(LifecycleNative, StepsRunOnTheEngineThreadInOrderAndNotBefore) {
  ASSERT_NE(prepareWithRuntime(), nullptr);
  natives::lifecycle(2, 0, 0);
  natives::lifecycle(5, 0, 0);
  natives::lifecycle(3, 0, 0);
  EXPECT_TRUE(RecordingRuntime::calls().empty());
  runEngineTasks();
  std::vector<uint32_t> types;
  for (const auto &call : RecordingRuntime::calls("forward_lifecycle_with_details"))
    types.push_back(call.lifecycleType);
  EXPECT_EQ(types, (std::vector<uint32_t>{2, 5, 3}));
}

// The events are dropped, not kept for later: a Session prepared afterwards finds nothing to run.
TEST_F(LifecycleNative, WithoutASessionNothingIsQueued) {
  natives::lifecycle(2, 0, 0);
  natives::lifecycle(8, 0, 1);
  ASSERT_NE(prepareWithRuntime(), nullptr);
  runEngineTasks();
  EXPECT_TRUE(RecordingRuntime::calls().empty());
}

}  // namespace

// request_exit and exit_requested.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <thread>

#include "host_bridge/session_slots.h"
#include "host_bridge/tests/slot_fixture.h"

namespace {

using ExitSlotTest = SessionSlotTest;

// expected is used as the return value, as the state of the exit flag and as the number of runtime
// stops.
struct ExitCodeCase {
  const char *name;
  unsigned code;
  int expected;
};
void PrintTo(const ExitCodeCase &c, std::ostream *os) { *os << c.name; }

// 255 and 256 sit on either side of the limit. The large values also catch a code cut to its low
// byte before the check: 256 would become 0 and UINT_MAX would become 255, both acceptable.
const ExitCodeCase kExitCodes[] = {
    {"Zero", 0, 1}, {"One", 1, 1}, {"Largest", 255, 1}, {"AboveLargest", 256, 0}, {"Huge", UINT_MAX, 0},
};

class ExitCodeTest : public SessionSlotTest, public ::testing::WithParamInterface<ExitCodeCase> {};

TEST_P(ExitCodeTest, OnlyCodesUpTo255AreAccepted) {
  auto session = prepareWithRuntime();
  EXPECT_EQ(ov_renpy_android_request_exit(GetParam().code), GetParam().expected);
  EXPECT_EQ(session->exitRequested.load(), GetParam().expected == 1);
  EXPECT_EQ(ov_renpy_android_exit_requested(), GetParam().expected);
  // The test's thread is the engine thread, so an accepted code has stopped the runtime by now
  // without any task being run.
  EXPECT_EQ(bridge_test::FakeRuntime::stopCallThreads().size(), static_cast<size_t>(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Codes, ExitCodeTest, ::testing::ValuesIn(kExitCodes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExitSlotTest, WithoutASessionNothingIsRequested) {
  EXPECT_EQ(ov_renpy_android_request_exit(0), 0);
  EXPECT_EQ(ov_renpy_android_exit_requested(), 0);
}

// The Session is still the current one here; its completed flag alone causes the refusal. No stop
// may be queued either, which the 0 from running one task shows.
TEST_F(ExitSlotTest, CompletedSessionRefusesAndStaysUnmarked) {
  auto session = prepareWithRuntime();
  session->completed.store(true);
  EXPECT_EQ(ov_renpy_android_request_exit(0), 0);
  EXPECT_FALSE(session->exitRequested.load());
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 0);
  EXPECT_TRUE(bridge_test::FakeRuntime::stopCallThreads().empty());
}

// Both the thread of the stop and the empty queue are checked, since a stop made at once and also
// queued would reach the runtime twice.
TEST_F(ExitSlotTest, OnTheEngineThreadTheRuntimeStopsAtOnce) {
  prepareWithRuntime();
  ASSERT_EQ(ov_renpy_android_request_exit(3), 1);
  const auto stops = bridge_test::FakeRuntime::stopCallThreads();
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], std::this_thread::get_id());
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 0) << "nothing was queued";
}

TEST_F(ExitSlotTest, OffTheEngineThreadTheStopRunsOnTheEngineThread) {
  prepareWithRuntime();
  // The join guarantees that the request has returned before the checks. The flag is then already
  // set, while the stop still waits for this thread to run a task.
  std::thread([] { EXPECT_EQ(ov_renpy_android_request_exit(0), 1); }).join();
  EXPECT_TRUE(bridge_test::FakeRuntime::stopCallThreads().empty());
  EXPECT_EQ(ov_renpy_android_exit_requested(), 1);

  // The 1 says that a task was run, and the recorded thread must be this one rather than the
  // thread that made the request.
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 1);
  const auto stops = bridge_test::FakeRuntime::stopCallThreads();
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], std::this_thread::get_id());
}

// Even on the engine thread the stop is queued when there is no runtime yet. The task runs, as the
// 1 shows, but finds nothing to stop, so the flag is what remains of the request.
TEST_F(ExitSlotTest, BeforeTheRuntimeExistsTheSessionIsMarkedAndTheQueuedStopDoesNothing) {
  auto session = prepare();
  EXPECT_EQ(ov_renpy_android_request_exit(0), 1);
  EXPECT_TRUE(session->exitRequested.load());
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 1);
  EXPECT_TRUE(bridge_test::FakeRuntime::stopCallThreads().empty());
}

TEST_F(ExitSlotTest, ExitRequestedFollowsTheCurrentSession) {
  auto session = prepareWithRuntime();
  EXPECT_EQ(ov_renpy_android_exit_requested(), 0);
  ov_renpy_android_request_exit(0);
  EXPECT_EQ(ov_renpy_android_exit_requested(), 1);
  // The local reference keeps the Session object alive, but the slot looks only at the current
  // Session, which is gone after this.
  ov_renpy_bridge_testing_finish_session(session);
  EXPECT_EQ(ov_renpy_android_exit_requested(), 0) << "an ended Session is no longer asked";
}

}  // namespace

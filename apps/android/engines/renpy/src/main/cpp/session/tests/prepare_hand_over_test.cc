// The hand-over between prepare and SDL_main: one active Session at a time, a second prepare
// waiting for the first to end, SDL_main waiting for a prepared one.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "testing/bridge_test_support.h"
#include "testing/bridge_testing.h"

namespace {

// callPrepare gives the thrown exception as "class: message", or an empty string when nothing was
// thrown.
constexpr const char kActiveText[] =
    "java.lang.IllegalStateException: A Ren'Py process may host only one active session.";
// Long enough never to run out in a passing test; a wait that wrongly ran its full length
// shows as a test timeout.
constexpr double kLongWait = 600.0;
// Bounds the wait for another thread to reach the hand-over, so that a broken hand-over fails the
// test instead of hanging it.
constexpr double kSafetyLimit = 60.0;

// Gives each test a temporary directory, under which every prepared Session has its own named root
// folder; the differing paths tell the Sessions apart.
class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override { bridge_test::loadBridge(); }

  std::string rootsFor(const char *name) { return dir_.path() + "/" + name; }

  bridge_test::TempDir dir_;
};

TEST_F(HandOverTest, SecondPrepareWaitsForTheFirstSessionToEndThenReplacesIt) {
  // Both waits are long, so the second prepare can succeed only by being woken, not by reaching
  // its deadline.
  ov_renpy_bridge_testing_set_waits(kLongWait, kLongWait);
  auto first = bridge_test::prepareSession(rootsFor("first"));
  // Taking does not empty the current slot: the Session stays current and active until it is
  // finished.
  auto taken = ov_renpy_bridge_testing_take_session();
  ASSERT_EQ(taken, first);

  // Runs on its own thread because the call blocks until this thread finishes the first Session.
  auto second = std::async(std::launch::async, [&] {
    bridge_test::PrepareCall call;
    call.roots = bridge_test::rootsBelow(rootsFor("second"));
    return bridge_test::callPrepare(call);
  });
  // Without this the first Session could end before the second prepare began to wait, and the
  // hand-over would go untested.
  ASSERT_TRUE(ov_renpy_bridge_testing_await_hand_over_waiters(1, kSafetyLimit));
  EXPECT_EQ(ov_renpy_bridge_testing_current_session(), first) << "published while the first was active";

  // Marks the Session completed and wakes the waiting prepare, which then finds no active Session.
  ov_renpy_bridge_testing_finish_session(taken);
  EXPECT_EQ(second.get(), "");
  auto current = ov_renpy_bridge_testing_current_session();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->roots[0], rootsFor("second") + "/game");
  EXPECT_TRUE(first->completed.load());
  // Finishing moved the first Session to the last slot, but publishing the second empties both
  // slots before it fills the current one.
  EXPECT_EQ(ov_renpy_bridge_testing_last_session(), nullptr) << "the new prepare clears the last Session";
}

// A timed-out prepare must return before it touches the slots or redirects the process output.
TEST_F(HandOverTest, SecondPrepareFailsAtTheDeadlineAndLeavesTheFirstCurrent) {
  constexpr double kShortWait = 0.2;
  ov_renpy_bridge_testing_set_waits(kShortWait, kLongWait);
  // A Session counts as active from its publication, whether or not the engine has taken it.
  auto first = bridge_test::prepareSession(rootsFor("first"));  // not taken by SDL_main yet

  // Read before the call, and so before the deadline is computed; the measured time therefore
  // cannot be shorter than the wait.
  const auto begin = std::chrono::steady_clock::now();
  bridge_test::PrepareCall call;
  call.roots = bridge_test::rootsBelow(rootsFor("second"));
  EXPECT_EQ(bridge_test::callPrepare(call), kActiveText);
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), kShortWait);
  EXPECT_EQ(ov_renpy_bridge_testing_current_session(), first);
  EXPECT_FALSE(first->completed.load());
}

TEST_F(HandOverTest, CompletedCurrentSessionIsReplacedWithoutWaiting) {
  ov_renpy_bridge_testing_set_waits(kLongWait, kLongWait);
  auto first = bridge_test::prepareSession(rootsFor("first"));
  // Only the flag changes: the Session stays in the current slot and no waiter is woken. The next
  // prepare must see the flag itself, or it would sit out the long wait.
  first->completed.store(true);  // SDL_main's end, before its end guard moved it

  bridge_test::PrepareCall call;
  call.roots = bridge_test::rootsBelow(rootsFor("second"));
  EXPECT_EQ(bridge_test::callPrepare(call), "");
  EXPECT_NE(ov_renpy_bridge_testing_current_session(), first);
}

TEST_F(HandOverTest, FinishMovesTheSessionToTheLastSlot) {
  // The current slot is empty, so this prepare does not wait and the wait lengths do not matter.
  auto first = bridge_test::prepareSession(rootsFor("first"));
  ov_renpy_bridge_testing_finish_session(first);
  EXPECT_TRUE(first->completed.load());
  EXPECT_EQ(ov_renpy_bridge_testing_current_session(), nullptr);
  EXPECT_EQ(ov_renpy_bridge_testing_last_session(), first);
}

TEST_F(HandOverTest, FinishingASessionThatIsNoLongerCurrentLeavesTheSlotsAlone) {
  auto first = bridge_test::prepareSession(rootsFor("first"));
  // Lets the second prepare replace the first Session although finish has not run for it.
  first->completed.store(true);
  auto second = bridge_test::prepareSession(rootsFor("second"));
  // A late finish must compare the Session with the current slot; clearing the slot regardless
  // would drop the second Session.
  ov_renpy_bridge_testing_finish_session(first);
  EXPECT_EQ(ov_renpy_bridge_testing_current_session(), second);
  EXPECT_EQ(ov_renpy_bridge_testing_last_session(), nullptr);
}

// Passes in either order: if the prepare publishes before the other thread starts to wait, the
// take returns the Session at once.
TEST_F(HandOverTest, EngineTakesASessionPreparedWhileItWaits) {
  ov_renpy_bridge_testing_set_waits(kLongWait, kLongWait);
  auto taken = std::async(std::launch::async, [] { return ov_renpy_bridge_testing_take_session(); });
  auto prepared = bridge_test::prepareSession(rootsFor("first"));
  EXPECT_EQ(taken.get(), prepared);
}

TEST_F(HandOverTest, EngineGivesUpWhenNothingIsPreparedInTime) {
  constexpr double kShortWait = 0.2;
  ov_renpy_bridge_testing_set_waits(kLongWait, kShortWait);
  // Taken before the call so that the whole engine wait is measured.
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(ov_renpy_bridge_testing_take_session(), nullptr);
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), kShortWait);
}

// After finish the Session is still held in the last slot, but the take looks only at the current
// one, so an ended Session is not run again.
TEST_F(HandOverTest, EngineDoesNotTakeTheLastSession) {
  constexpr double kShortWait = 0.2;
  ov_renpy_bridge_testing_set_waits(kLongWait, kShortWait);
  auto first = bridge_test::prepareSession(rootsFor("first"));
  ov_renpy_bridge_testing_finish_session(first);
  EXPECT_EQ(ov_renpy_bridge_testing_take_session(), nullptr);
}

}  // namespace

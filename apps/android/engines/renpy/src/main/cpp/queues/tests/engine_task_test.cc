// submitToEngine: which work is queued, which is dropped, and when queued work runs.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "queues/engine_queues.h"
#include "queues/tests/task_recorder.h"
#include "testing/bridge_test_support.h"
#include "testing/bridge_testing.h"

namespace {

using ov_bridge::Session;
using queue_test::asArg;
using queue_test::TaskRecorder;

std::atomic<int> g_wakes{0};
// Only counts: the test thread steps the queue by hand, so the count shows whether a post got as
// far as the wake.
int countingWake() {
  ++g_wakes;
  return 0;
}

class EngineTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    // Makes the test's own thread the engine thread; without this, single steps and drains would
    // return without running a task.
    ov_renpy_android_register_main_thread(countingWake);
  }

  // Work that records the Session it was given and the thread it ran on.
  ov_bridge::EngineWork recordingWork() {
    return [this](const std::shared_ptr<Session> &session) {
      // This copy keeps the Session alive until ranWith_ is cleared, which matters to tests that
      // watch its lifetime.
      ranWith_.push_back(session);
      ranOn_.push_back(std::this_thread::get_id());
    };
  }

  bridge_test::TempDir dir_;
  std::vector<std::shared_ptr<Session>> ranWith_;  // engine thread (this test's thread)
  std::vector<std::thread::id> ranOn_;
};

TEST_F(EngineTaskTest, WithoutASessionWorkIsDroppedWithoutWaking) {
  ov_renpy_bridge_testing_submit_to_engine(recordingWork());
  // The work is dropped before it reaches the queue, so there is no wake, unlike input refused at
  // the bound.
  EXPECT_EQ(g_wakes.load(), 0);
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 0);
}

TEST_F(EngineTaskTest, ForACompletedSessionWorkIsDropped) {
  auto session = bridge_test::prepareSession(dir_.path());
  // With a runtime in place, the completed flag is the only reason left for the drop.
  bridge_test::FakeRuntime::install(*session);
  session->completed.store(true);
  ov_renpy_bridge_testing_submit_to_engine(recordingWork());
  EXPECT_EQ(g_wakes.load(), 0);
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 0);
}

TEST_F(EngineTaskTest, WorkQueuedBeforeTheRuntimeExistsDoesNothingWhenItRuns) {
  bridge_test::prepareSession(dir_.path());
  ov_renpy_bridge_testing_submit_to_engine(recordingWork());
  EXPECT_EQ(g_wakes.load(), 1);
  // Answers 1 because a task was popped and run; the task itself found no runtime and skipped its
  // work.
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 1);
  EXPECT_TRUE(ranWith_.empty());
}

TEST_F(EngineTaskTest, WorkFromAnyThreadRunsOnTheEngineThreadWithItsSession) {
  auto session = bridge_test::prepareSession(dir_.path());
  bridge_test::FakeRuntime::install(*session);
  // Joined at once, so the post is complete and the vectors are touched by one thread at a time.
  std::thread([this] { ov_renpy_bridge_testing_submit_to_engine(recordingWork()); }).join();
  EXPECT_TRUE(ranWith_.empty()) << "nothing runs before the engine thread runs its queue";

  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 1);
  ASSERT_EQ(ranWith_.size(), 1u);
  EXPECT_EQ(ranWith_[0], session);
  EXPECT_EQ(ranOn_[0], std::this_thread::get_id());
}

TEST_F(EngineTaskTest, QueuedWorkKeepsTheSessionItWasSubmittedFor) {
  auto first = bridge_test::prepareSession(dir_.path() + "/first");
  bridge_test::FakeRuntime::install(*first);
  ov_renpy_bridge_testing_submit_to_engine(recordingWork());
  ov_renpy_bridge_testing_finish_session(first);
  // Watches the Session without holding it, so that expiry shows when the last owner lets go.
  std::weak_ptr<Session> watched = first;
  first.reset();
  bridge_test::prepareSession(dir_.path() + "/second");  // clears the last slot as well
  EXPECT_FALSE(watched.expired()) << "the queued task must hold its Session";

  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 1);
  ASSERT_EQ(ranWith_.size(), 1u);
  // The work receives the Session stored in its task, although the second one is current by now.
  EXPECT_EQ(ranWith_[0], watched.lock());
  // The recorded copy is the last reference here, since the task was deleted right after its work
  // ran.
  ranWith_.clear();
  EXPECT_TRUE(watched.expired()) << "the task drops its Session once it has run";
}

TEST_F(EngineTaskTest, EngineTasksAndPlainTasksShareOneQueue) {
  auto session = bridge_test::prepareSession(dir_.path());
  bridge_test::FakeRuntime::install(*session);
  ov_renpy_android_post_main_task(asArg(1), TaskRecorder::record);
  // Submitted without a lane, so it takes the ordered one, which plain posts use too; hence the
  // order 1, 2, 3.
  ov_renpy_bridge_testing_submit_to_engine([](const std::shared_ptr<Session> &) { TaskRecorder::record(asArg(2)); });
  ov_renpy_android_post_main_task(asArg(3), TaskRecorder::record);
  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(TaskRecorder::instance().ids(), (std::vector<intptr_t>{1, 2, 3}));
}

}  // namespace

namespace {

// Work that records its id.
ov_bridge::EngineWork idWork(std::vector<int> &ran, int id) {
  return [&ran, id](const std::shared_ptr<Session> &) { ran.push_back(id); };
}

TEST_F(EngineTaskTest, InputPastTheBoundIsRefusedWhileOrderedWorkStillQueues) {
  auto session = bridge_test::prepareSession(dir_.path());
  bridge_test::FakeRuntime::install(*session);
  std::vector<int> ran;
  // Input sits in the ordered lane and is checked before it is pushed: the last of these 1024
  // posts sees 1023 tasks and passes, the next one sees 1024 and is refused.
  for (size_t i = 0; i < ov_bridge::kMainQueueInputBound; ++i) {
    ASSERT_TRUE(ov_renpy_bridge_testing_submit_to_engine(idWork(ran, 1), ov_bridge::TaskLane::kInput)) << i;
  }
  const int wakesAtBound = g_wakes.load();
  EXPECT_FALSE(ov_renpy_bridge_testing_submit_to_engine(idWork(ran, 2), ov_bridge::TaskLane::kInput));
  EXPECT_EQ(g_wakes.load(), wakesAtBound + 1) << "a refused post still wakes the engine";
  EXPECT_TRUE(ov_renpy_bridge_testing_submit_to_engine(idWork(ran, 3), ov_bridge::TaskLane::kOrdered));
  // 1024 input tasks and one ordered task make 1025; the refused one is not counted.
  EXPECT_EQ(ov_renpy_bridge_testing_queued_main_tasks(), ov_bridge::kMainQueueInputBound + 1);

  ov_renpy_android_drain_main_tasks();
  ASSERT_EQ(ran.size(), ov_bridge::kMainQueueInputBound + 1);
  EXPECT_EQ(ran.back(), 3);
  EXPECT_TRUE(ov_renpy_bridge_testing_submit_to_engine(idWork(ran, 4), ov_bridge::TaskLane::kInput))
      << "once drained, input queues again";
}

TEST_F(EngineTaskTest, AheadWorkRunsBeforeQueuedWorkAndADrainTakesOnlyWhatWasQueuedWhenItBegan) {
  auto session = bridge_test::prepareSession(dir_.path());
  bridge_test::FakeRuntime::install(*session);
  std::vector<int> ran;
  // Input shares the ordered lane, so this task keeps its place before the ordered work posted
  // next.
  ov_renpy_bridge_testing_submit_to_engine(idWork(ran, 1), ov_bridge::TaskLane::kInput);
  ov_renpy_bridge_testing_submit_to_engine(
      [&ran](const std::shared_ptr<Session> &) {
        ran.push_back(2);
        // Posted while the drain runs: both wait for the next drain, the ahead one first.
        ov_renpy_bridge_testing_submit_to_engine(idWork(ran, 5), ov_bridge::TaskLane::kOrdered);
        ov_renpy_bridge_testing_submit_to_engine(idWork(ran, 6), ov_bridge::TaskLane::kAhead);
      },
      ov_bridge::TaskLane::kOrdered);
  ov_renpy_bridge_testing_submit_to_engine(idWork(ran, 3), ov_bridge::TaskLane::kAhead);
  ov_renpy_bridge_testing_submit_to_engine(idWork(ran, 4), ov_bridge::TaskLane::kAhead);

  // Counting each lane from 1, the drain notes tail 2 for both. Work 5 and 6 each get sequence 3
  // in their lanes, past those tails, so the drain ends after 3, 4, 1, 2.
  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(ran, (std::vector<int>{3, 4, 1, 2}));
  // Takes 6 although 5 was posted first, because the ahead lane is looked at before the ordered
  // one.
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 1);
  EXPECT_EQ(ran.back(), 6) << "a single step also takes ahead work first";
  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(ran.back(), 5);
}

}  // namespace

// The engine thread's queue: who may run it, FIFO order, the bounded and non-re-entrant drain.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "queues/engine_queues.h"
#include "queues/tests/task_recorder.h"

namespace {

using queue_test::asArg;
using queue_test::TaskRecorder;

// Nothing here sets this counter back, so the exact counts expected below hold only while no
// earlier test in the same process has used countingWake.
std::atomic<int> g_wakes{0};
// Answers 42 so that a passed-on wake result can't be mistaken for the 0 a post answers when no
// wake function is registered.
int countingWake() {
  ++g_wakes;
  return 42;
}

// Joins before it returns, so the body may use the caller's locals, its effects are visible to the
// next line, and its thread has ended by then.
void onOtherThread(const std::function<void()> &body) { std::thread(body).join(); }

// Both ends are included: range(1, 3) gives 1, 2, 3, and a from above to gives an empty list.
std::vector<intptr_t> range(intptr_t from, intptr_t to) {
  std::vector<intptr_t> ids;
  for (intptr_t i = from; i <= to; ++i) ids.push_back(i);
  return ids;
}

TEST(MainQueueTest, PostingNothingIsAPlainWakeThatAnswersTheWakeResult) {
  ov_renpy_android_register_main_thread(countingWake);
  EXPECT_EQ(ov_renpy_android_post_main_task(nullptr, nullptr), 42);
  EXPECT_EQ(g_wakes.load(), 1);
  // This thread is registered, so the 0 can only mean an empty queue, not a refused caller.
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 0) << "a null task queues nothing";

  EXPECT_EQ(ov_renpy_android_post_main_task(asArg(1), TaskRecorder::record), 42);
  EXPECT_EQ(g_wakes.load(), 2);
}

TEST(MainQueueTest, WithoutAWakeFunctionAPostAnswersZero) {
  ov_renpy_android_register_main_thread(nullptr);
  EXPECT_EQ(ov_renpy_android_post_main_task(nullptr, nullptr), 0);
  EXPECT_EQ(ov_renpy_android_post_main_task(asArg(1), TaskRecorder::record), 0);
  // The 0 answered by the post is no failure: the task was queued all the same, and this step runs
  // it.
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 1);
}

// Needs a process in which no thread has registered yet, and a recorder that is still empty.
TEST(MainQueueTest, BeforeRegistrationPostsQueueAndNothingRunsAnywhere) {
  EXPECT_EQ(ov_renpy_android_post_main_task(asArg(1), TaskRecorder::record), 0);
  EXPECT_EQ(ov_renpy_android_is_main_thread(), 0);
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 0);
  ov_renpy_android_drain_main_tasks();
  onOtherThread([] {
    EXPECT_EQ(ov_renpy_android_run_one_main_task(), 0);
    ov_renpy_android_drain_main_tasks();
  });
  EXPECT_TRUE(TaskRecorder::instance().ids().empty());

  // Registering keeps what was queued before it, so the task posted at the start runs now.
  ov_renpy_android_register_main_thread(nullptr);
  EXPECT_EQ(ov_renpy_android_run_one_main_task(), 1);
  EXPECT_EQ(TaskRecorder::instance().ids(), std::vector<intptr_t>{1});
}

TEST(MainQueueTest, OnlyTheLastRegisteredThreadRunsTasks) {
  onOtherThread([] { ov_renpy_android_register_main_thread(nullptr); });
  ov_renpy_android_register_main_thread(nullptr);  // replaces the other thread
  EXPECT_EQ(ov_renpy_android_is_main_thread(), 1);
  ov_renpy_android_post_main_task(asArg(1), TaskRecorder::record);
  ov_renpy_android_post_main_task(asArg(2), TaskRecorder::record);

  onOtherThread([] {
    EXPECT_EQ(ov_renpy_android_is_main_thread(), 0);
    EXPECT_EQ(ov_renpy_android_run_one_main_task(), 0);
    ov_renpy_android_drain_main_tasks();
  });
  EXPECT_TRUE(TaskRecorder::instance().ids().empty());

  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(TaskRecorder::instance().ids(), range(1, 2));
  for (const auto &ran : TaskRecorder::instance().ran()) EXPECT_EQ(ran.thread, std::this_thread::get_id());
}

// An engine thread that has ended is not reborn in a later thread that happens to get its
// thread identity back (glibc hands the same identity to the next thread it starts).
TEST(MainQueueTest, AnEndedEngineThreadIsNoLaterThread) {
  // The registered thread has already ended when this returns, and no other takes its place, so
  // the task posted next has no thread that may run it.
  onOtherThread([] { ov_renpy_android_register_main_thread(nullptr); });
  ov_renpy_android_post_main_task(asArg(1), TaskRecorder::record);
  // Each thread ends before the next one starts, which gives the ended engine thread's identity
  // several chances to come back.
  for (int i = 0; i < 8; ++i) {
    onOtherThread([] {
      EXPECT_EQ(ov_renpy_android_is_main_thread(), 0);
      EXPECT_EQ(ov_renpy_android_run_one_main_task(), 0);
    });
  }
  EXPECT_TRUE(TaskRecorder::instance().ids().empty());
}

TEST(MainQueueTest, DrainRunsOnlyTheTasksQueuedWhenItBegan) {
  ov_renpy_android_register_main_thread(nullptr);
  // The recorder calls the hook after releasing its lock, so a hook may post, drain or read the
  // recorder. Here 4 and 5 join the queue while 3 is still waiting: the first drain stops after 3,
  // the second runs 4 and 5.
  TaskRecorder::instance().setHook([](intptr_t id) {
    if (id == 2) {
      ov_renpy_android_post_main_task(asArg(4), TaskRecorder::record);
      ov_renpy_android_post_main_task(asArg(5), TaskRecorder::record);
    }
  });
  for (intptr_t id = 1; id <= 3; ++id) ov_renpy_android_post_main_task(asArg(id), TaskRecorder::record);

  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(TaskRecorder::instance().ids(), range(1, 3));
  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(TaskRecorder::instance().ids(), range(1, 5));
}

TEST(MainQueueTest, TaskThatRepostsItselfCannotKeepADrainGoing) {
  ov_renpy_android_register_main_thread(nullptr);
  // Every task leaves exactly one successor: the first drain runs 1 and leaves 2, the second runs
  // 2 and leaves 3. A drain that ran until the queue was empty would never return.
  TaskRecorder::instance().setHook(
      [](intptr_t id) { ov_renpy_android_post_main_task(asArg(id + 1), TaskRecorder::record); });
  ov_renpy_android_post_main_task(asArg(1), TaskRecorder::record);
  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(TaskRecorder::instance().ids(), range(1, 1));
  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(TaskRecorder::instance().ids(), range(1, 2));
}

TEST(MainQueueTest, DrainInsideADrainReturnsAtOnce) {
  ov_renpy_android_register_main_thread(nullptr);
  size_t ranDuringNestedDrain = 0;
  // The hook refers to a local of this test, so all recorded tasks must have run before the test
  // ends.
  TaskRecorder::instance().setHook([&](intptr_t id) {
    if (id != 1) return;
    // Task 1 is recorded before its hook runs, so this reads 1. It stays 1 across the inner drain,
    // though 2 and 3 are queued, and the difference is 0.
    const size_t before = TaskRecorder::instance().ids().size();
    ov_renpy_android_drain_main_tasks();
    ranDuringNestedDrain = TaskRecorder::instance().ids().size() - before;
  });
  for (intptr_t id = 1; id <= 3; ++id) ov_renpy_android_post_main_task(asArg(id), TaskRecorder::record);

  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(ranDuringNestedDrain, 0u);
  EXPECT_EQ(TaskRecorder::instance().ids(), range(1, 3));
}

TEST(MainQueueTest, SingleStepInsideADrainKeepsTheDrainsBound) {
  ov_renpy_android_register_main_thread(nullptr);
  // The drain begins with three tasks. Task 1 runs 2 itself, and that step must count towards the
  // three: otherwise the drain would have one run left after 3 and would take 4 as well.
  TaskRecorder::instance().setHook([](intptr_t id) {
    if (id == 1) {
      EXPECT_EQ(ov_renpy_android_run_one_main_task(), 1);  // runs 2 from inside 1
    }
    if (id == 3) ov_renpy_android_post_main_task(asArg(4), TaskRecorder::record);
  });
  for (intptr_t id = 1; id <= 3; ++id) ov_renpy_android_post_main_task(asArg(id), TaskRecorder::record);

  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(TaskRecorder::instance().ids(), range(1, 3));
}

// Threads post in turns, so the posting order across threads is known.
TEST(MainQueueTest, TasksRunInPostingOrderAcrossPostingThreads) {
  constexpr int kThreads = 4;
  constexpr intptr_t kPosts = 100;
  std::mutex mutex;
  std::condition_variable turnTaken;
  intptr_t turn = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the shared state is captured by
    // reference and outlives the threads, which are joined below.
    posters.emplace_back([&, t] {
      for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        // Turn 5 belongs to thread 1, as 5 % 4 is 1. Once turn reaches kPosts the condition holds
        // for every thread, so all of them leave.
        turnTaken.wait(lock, [&] { return turn >= kPosts || turn % kThreads == t; });
        if (turn >= kPosts) return;
        // Posted with the mutex still held, so the order of turns is also the order in the queue.
        ov_renpy_android_post_main_task(asArg(turn), TaskRecorder::record);
        ++turn;
        // All waiters share one condition variable and only one of them has the next turn; waking
        // a single thread could pick the wrong one and leave everybody asleep.
        turnTaken.notify_all();
      }
    });
  }
  for (auto &poster : posters) poster.join();

  ov_renpy_android_register_main_thread(nullptr);
  while (ov_renpy_android_run_one_main_task() == 1) {
  }
  EXPECT_EQ(TaskRecorder::instance().ids(), range(0, kPosts - 1));
}

TEST(MainQueueTest, ConcurrentPostersEachKeepTheirOrderAndNothingIsLost) {
  constexpr intptr_t kThreads = 4;
  constexpr intptr_t kPostsEach = 2000;
  std::vector<std::thread> posters;
  for (intptr_t t = 0; t < kThreads; ++t) {
    posters.emplace_back([t] {
      for (intptr_t i = 0; i < kPostsEach; ++i) {
        ov_renpy_android_post_main_task(asArg(t * kPostsEach + i), TaskRecorder::record);
      }
    });
  }
  // The posters may already be running, so posts race with the registration and with the steps
  // below.
  ov_renpy_android_register_main_thread(nullptr);
  // A step adds 0 while the queue is empty, so the loop spins until all 8000 tasks have run.
  size_t ran = 0;
  while (ran < static_cast<size_t>(kThreads * kPostsEach)) ran += ov_renpy_android_run_one_main_task();
  for (auto &poster : posters) poster.join();

  // Holds the position expected next from each poster. Id 4321 is post 321 of thread 2, since 4321
  // / 2000 is 2 with 321 left over.
  std::vector<intptr_t> next(kThreads, 0);
  for (intptr_t id : TaskRecorder::instance().ids()) {
    const intptr_t t = id / kPostsEach;
    EXPECT_EQ(id % kPostsEach, next[t]) << "thread " << t;
    // Continues from the position just seen, so one gap is reported once and not again for each
    // later task.
    next[t] = id % kPostsEach + 1;
  }
  // The order check alone would miss tasks lost at the end of a poster's run; this one doesn't.
  for (intptr_t t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kPostsEach);
}

}  // namespace

// The worker: one thread of its own, tasks strictly in posting order.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "queues/engine_queues.h"
#include "queues/tests/task_recorder.h"

namespace {

using queue_test::asArg;
using queue_test::TaskRecorder;

// Bounds each wait for the worker, so a task that never runs fails the test instead of hanging it.
constexpr std::chrono::seconds kSafetyLimit{60};

// Needs no lock: the test reads it only after a later worker task has fulfilled a promise, which
// orders the writes before the read.
std::vector<int> g_workerFlags;  // written only by worker tasks
void recordWorkerFlag(void *) { g_workerFlags.push_back(ov_renpy_android_is_worker_thread()); }

TEST(WorkerTest, TasksRunInPostingOrderOnOneThreadOfTheirOwn) {
  constexpr intptr_t kPosts = 200;
  std::promise<void> done;
  auto finished = done.get_future();
  // The hook runs after its task is recorded, so when id 199 fulfils the promise all 200 records
  // are there. Only that id may do it, as a promise can be set just once.
  TaskRecorder::instance().setHook([&](intptr_t id) {
    if (id == kPosts - 1) done.set_value();
  });
  for (intptr_t id = 0; id < kPosts; ++id) ov_renpy_android_post_worker_task(asArg(id), TaskRecorder::record);
  ASSERT_EQ(finished.wait_for(kSafetyLimit), std::future_status::ready);

  std::vector<intptr_t> expected;
  for (intptr_t id = 0; id < kPosts; ++id) expected.push_back(id);
  EXPECT_EQ(TaskRecorder::instance().ids(), expected);
  std::set<std::thread::id> threads;
  for (const auto &ran : TaskRecorder::instance().ran()) threads.insert(ran.thread);
  ASSERT_EQ(threads.size(), 1u);
  // The worker is a separate thread, not the posting one running tasks inside the post.
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(WorkerTest, OnlyTheWorkerIsTheWorkerThread) {
  EXPECT_EQ(ov_renpy_android_is_worker_thread(), 0);
  std::promise<void> done;
  auto finished = done.get_future();
  ov_renpy_android_post_worker_task(nullptr, recordWorkerFlag);
  // Marks the end: tasks run in posting order, so the flag has been recorded by the time this one
  // runs. It gets a pointer to the local promise, which the wait below keeps alive for it.
  ov_renpy_android_post_worker_task(&done, [](void *arg) { static_cast<std::promise<void> *>(arg)->set_value(); });
  ASSERT_EQ(finished.wait_for(kSafetyLimit), std::future_status::ready);
  EXPECT_EQ(g_workerFlags, std::vector<int>{1});
  EXPECT_EQ(ov_renpy_android_is_worker_thread(), 0);
  std::thread([] { EXPECT_EQ(ov_renpy_android_is_worker_thread(), 0); }).join();
}

TEST(WorkerTest, PostsFromManyThreadsEachKeepTheirOrder) {
  constexpr intptr_t kThreads = 4;
  constexpr intptr_t kPostsEach = 500;
  std::vector<std::thread> posters;
  for (intptr_t t = 0; t < kThreads; ++t) {
    posters.emplace_back([t] {
      for (intptr_t i = 0; i < kPostsEach; ++i) {
        ov_renpy_android_post_worker_task(asArg(t * kPostsEach + i), TaskRecorder::record);
      }
    });
  }
  for (auto &poster : posters) poster.join();
  // Every post is queued now; one more task marks the end.
  std::promise<void> done;
  auto finished = done.get_future();
  ov_renpy_android_post_worker_task(&done, [](void *arg) { static_cast<std::promise<void> *>(arg)->set_value(); });
  ASSERT_EQ(finished.wait_for(kSafetyLimit), std::future_status::ready);

  const auto ids = TaskRecorder::instance().ids();
  ASSERT_EQ(ids.size(), static_cast<size_t>(kThreads * kPostsEach));
  // The position expected next from each poster: id 1234 is post 234 of thread 2. Posts of
  // different threads may interleave freely.
  std::vector<intptr_t> next(kThreads, 0);
  for (intptr_t id : ids) {
    EXPECT_EQ(id % kPostsEach, next[id / kPostsEach]);
    next[id / kPostsEach] = id % kPostsEach + 1;
  }
}

}  // namespace

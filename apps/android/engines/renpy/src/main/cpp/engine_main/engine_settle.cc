#include "engine_main/engine_settle.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "queues/engine_queues.h"

namespace ov_bridge {
namespace {

// Shared by the engine thread and the worker step for one settle.
struct SettleMark {
  std::mutex mutex;
  std::condition_variable postedChanged;
  bool posted = false;            // mutex
  std::atomic<bool> reached{false};  // set on the engine thread by the main-thread mark
};

void markReached(void *arg) { static_cast<SettleMark *>(arg)->reached.store(true); }

// Worker thread: everything the worker held before this is done; what it queued for the engine
// thread is ahead of the mark.
void postMainMark(void *arg) {
  std::unique_ptr<std::shared_ptr<SettleMark>> held(static_cast<std::shared_ptr<SettleMark> *>(arg));
  SettleMark &mark = **held;
  ov_renpy_android_post_main_task(&mark, markReached);
  std::lock_guard<std::mutex> lock(mark.mutex);
  mark.posted = true;
  mark.postedChanged.notify_all();
}

}  // namespace

void runEngineTasksUntilWorkerSettled() {
  auto mark = std::make_shared<SettleMark>();
  // The main-thread mark runs on this thread while mark is still held here.
  ov_renpy_android_post_worker_task(new std::shared_ptr<SettleMark>(mark), postMainMark);
  {
    std::unique_lock<std::mutex> lock(mark->mutex);
    mark->postedChanged.wait(lock, [&mark] { return mark->posted; });
  }
  while (!mark->reached.load() && ov_renpy_android_run_one_main_task() != 0) {
  }
}

}  // namespace ov_bridge

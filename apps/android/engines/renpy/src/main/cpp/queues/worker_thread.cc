#include <condition_variable>
#include <mutex>

#include "queues/engine_queues.h"
#include "queues/process_thread.h"
#include "queues/task_fifo.h"

namespace ov_bridge {
namespace {

// Any thread pushes, only the worker pops; the mutex is never held while a task runs. Never
// destroyed: the worker still waits on the condition variable when the process exits, and
// destroying a condition variable with a waiter blocks.
struct WorkerQueue {
  std::mutex mutex;
  std::condition_variable ready;  // signalled after each push, under mutex
  TaskFifo fifo;                  // guarded by mutex
};
WorkerQueue &workerQueue() {
  static WorkerQueue *queue = new WorkerQueue;
  return *queue;
}
std::once_flag g_workerStarted;

thread_local bool t_isWorker = false;

[[noreturn]] void runWorker() {
  t_isWorker = true;
  WorkerQueue &queue = workerQueue();
  for (;;) {
    TaskNode *node = nullptr;
    {
      std::unique_lock<std::mutex> lock(queue.mutex);
      queue.ready.wait(lock, [&queue] { return !queue.fifo.empty(); });
      node = queue.fifo.pop();
    }
    runAndFree(node);
  }
}

void startWorker() { startProcessThread(runWorker); }

}  // namespace
}  // namespace ov_bridge

using namespace ov_bridge;

extern "C" void ov_renpy_android_post_worker_task(void *arg, void (*fn)(void *)) {
  std::call_once(g_workerStarted, startWorker);
  if (fn == nullptr) return;
  WorkerQueue &queue = workerQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  queue.fifo.push(arg, fn);
  queue.ready.notify_one();
}

extern "C" int ov_renpy_android_is_worker_thread(void) { return t_isWorker ? 1 : 0; }

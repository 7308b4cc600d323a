#include <mutex>

#include "queues/engine_queues.h"
#include "queues/main_thread_registry.h"
#include "queues/task_fifo.h"

namespace ov_bridge {
namespace {

// Guarded by g_queueMutex; any thread pushes, only the engine thread pops. Never held while a
// task or the wake runs, nor while another lock is taken.
std::mutex g_queueMutex;
TaskFifo g_mainQueue;

// Set on the engine thread while it drains, so that a drain reached from a task does nothing.
thread_local bool t_draining = false;

// The oldest node, if its sequence is at most last.
TaskNode *popUpTo(uint64_t last) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  const TaskNode *head = g_mainQueue.head();
  if (head == nullptr || head->sequence > last) return nullptr;
  return g_mainQueue.pop();
}

}  // namespace
}  // namespace ov_bridge

using namespace ov_bridge;

extern "C" int ov_renpy_android_post_main_task(void *arg, void (*fn)(void *)) {
  if (fn != nullptr) {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_mainQueue.push(arg, fn);
  }
  // A null task still wakes: posting nothing is how a plain wake-up is asked for.
  WakeFunction wake = registeredWake();
  return wake != nullptr ? wake() : 0;
}

extern "C" int ov_renpy_android_run_one_main_task(void) {
  if (!ov_renpy_android_is_main_thread()) return 0;
  TaskNode *node = popUpTo(UINT64_MAX);
  if (node == nullptr) return 0;
  runAndFree(node);
  return 1;
}

extern "C" void ov_renpy_android_drain_main_tasks(void) {
  if (!ov_renpy_android_is_main_thread() || t_draining) return;
  uint64_t last = 0;
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    if (g_mainQueue.empty()) return;
    last = g_mainQueue.tail()->sequence;
  }
  // Bounded by the tail seen now, so a task that posts more (or re-posts itself) cannot keep the
  // drain going. Bounded by sequence, not by node, because a task may single-step the queue.
  t_draining = true;
  while (TaskNode *node = popUpTo(last)) {
    runAndFree(node);
  }
  t_draining = false;
}

#include <mutex>

#include "queues/engine_queues.h"
#include "queues/engine_wake.h"
#include "queues/main_thread_lanes.h"
#include "queues/main_thread_registry.h"
#include "queues/task_fifo.h"

namespace ov_bridge {
namespace {

// Guarded by g_queueMutex; any thread pushes, only the engine thread pops. Never held while a
// task or the wake runs, nor while another lock is taken. The ahead lane is emptied before the
// ordered lane gives up a task.
std::mutex g_queueMutex;
TaskFifo g_orderedLane;
TaskFifo g_aheadLane;

// Set on the engine thread while it drains, so that a drain reached from a task does nothing.
thread_local bool t_draining = false;

// The newest sequence of each lane that a drain may take (everything by default).
struct LaneTails {
  uint64_t ahead = UINT64_MAX;
  uint64_t ordered = UINT64_MAX;
};

TaskNode *popIfUpTo(TaskFifo &lane, uint64_t last) {
  const TaskNode *head = lane.head();
  if (head == nullptr || head->sequence > last) return nullptr;
  return lane.pop();
}

// The oldest ahead task up to its tail, else the oldest ordered one up to its tail.
TaskNode *popUpTo(const LaneTails &last) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  TaskNode *node = popIfUpTo(g_aheadLane, last.ahead);
  return node != nullptr ? node : popIfUpTo(g_orderedLane, last.ordered);
}

int wakeAfterPost() {
  // A null task still wakes: posting nothing is how a plain wake-up is asked for.
  WakeFunction wake = registeredWake();
  return wake != nullptr ? wake() : 0;
}

// Queues fn in its lane; false only for an input task refused at the bound.
bool enqueue(void *arg, void (*fn)(void *), TaskLane lane) {
  if (fn == nullptr) return true;
  std::lock_guard<std::mutex> lock(g_queueMutex);
  if (lane == TaskLane::kAhead) {
    g_aheadLane.push(arg, fn);
  } else if (lane == TaskLane::kInput && g_orderedLane.size() >= kMainQueueInputBound) {
    return false;
  } else {
    g_orderedLane.push(arg, fn);
  }
  return true;
}

}  // namespace

bool postMainTask(void *arg, void (*fn)(void *), TaskLane lane) {
  const bool queued = enqueue(arg, fn, lane);
  wakeAfterPost();
  return queued;
}

size_t queuedMainTasks() {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  return g_orderedLane.size() + g_aheadLane.size();
}

}  // namespace ov_bridge

using namespace ov_bridge;

extern "C" int ov_renpy_android_post_main_task(void *arg, void (*fn)(void *)) {
  enqueue(arg, fn, TaskLane::kOrdered);
  return wakeAfterPost();
}

extern "C" int ov_renpy_android_run_one_main_task(void) {
  if (!ov_renpy_android_is_main_thread()) return 0;
  armEventLoopWake();
  TaskNode *node = popUpTo(LaneTails{});
  if (node == nullptr) return 0;
  runAndFree(node);
  return 1;
}

extern "C" void ov_renpy_android_drain_main_tasks(void) {
  if (!ov_renpy_android_is_main_thread() || t_draining) return;
  armEventLoopWake();
  LaneTails last;
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    if (g_orderedLane.empty() && g_aheadLane.empty()) return;
    last.ahead = g_aheadLane.empty() ? 0 : g_aheadLane.tail()->sequence;
    last.ordered = g_orderedLane.empty() ? 0 : g_orderedLane.tail()->sequence;
  }
  // Bounded by the tails seen now, so a task that posts more (or re-posts itself) cannot keep the
  // drain going. Bounded by sequence, not by node, because a task may single-step the queue.
  t_draining = true;
  while (TaskNode *node = popUpTo(last)) {
    runAndFree(node);
  }
  t_draining = false;
}

// How the bridge's own posts enter the engine thread's queue (engine_queues.h has the rules that
// hold for every post).
//
// - Ordered: queued behind everything posted before, whatever the queue holds (host bridge posts,
//   the bridge's lifecycle and surface work).
// - Input: like Ordered, but refused, not queued, while the ordered lane already holds
//   kMainQueueInputBound tasks: a busy engine cannot be made to hoard input it will deliver late.
// - Ahead: runs before every ordered task that has not started (stop): the engine learns of a stop
//   without first working through a backlog. Ahead tasks run in their own posting order.
//
// The wake is called on every post, refused or not.
#ifndef OV_BRIDGE_MAIN_THREAD_LANES_H
#define OV_BRIDGE_MAIN_THREAD_LANES_H

#include <cstddef>

namespace ov_bridge {

enum class TaskLane { kOrdered, kInput, kAhead };

// Tasks in the ordered lane past which input is refused.
constexpr size_t kMainQueueInputBound = 1024;

// False only for an input task refused at the bound; the task was not queued.
bool postMainTask(void *arg, void (*fn)(void *), TaskLane lane);

// Tasks queued in both lanes now.
size_t queuedMainTasks();

}  // namespace ov_bridge

#endif

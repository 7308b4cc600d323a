// How natives and host bridge slots put work for the current Session on the engine thread.
#ifndef OV_BRIDGE_ENGINE_TASKS_H
#define OV_BRIDGE_ENGINE_TASKS_H

#include <functional>
#include <memory>

#include "queues/main_thread_lanes.h"
#include "session/session.h"

namespace ov_bridge {

using EngineWork = std::function<void(const std::shared_ptr<Session> &)>;

// Any thread. Queues work with a reference to the current Session in the given lane
// (main_thread_lanes.h); the work runs on the engine thread only if that Session has a runtime by
// then. Dropped when there is no current Session or it has completed. False when the work was
// dropped or refused.
bool submitToEngine(EngineWork work, TaskLane lane = TaskLane::kOrdered);

// The main-thread queue's entry point for every engine task: runs it once, then frees it.
void runPostedTask(void *engineTask);

}  // namespace ov_bridge

#endif

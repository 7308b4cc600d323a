// How natives and host bridge slots put work for the current Session on the engine thread.
#ifndef OV_BRIDGE_ENGINE_TASKS_H
#define OV_BRIDGE_ENGINE_TASKS_H

#include <functional>
#include <memory>

#include "session/session.h"

namespace ov_bridge {

using EngineWork = std::function<void(const std::shared_ptr<Session> &)>;

// Any thread. Queues work with a reference to the current Session; the work runs on the engine
// thread only if that Session has a runtime by then. Dropped when there is no current Session or
// it has completed.
void submitToEngine(EngineWork work);

// The main-thread queue's entry point for every engine task: runs it once, then frees it.
void runPostedTask(void *engineTask);

}  // namespace ov_bridge

#endif

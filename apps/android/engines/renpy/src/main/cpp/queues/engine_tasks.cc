/*
 * Carries work for the current Session over to the engine thread: the submitting side wraps both
 * in a heap task, and the queue later hands that task back to be run and freed.
 */
#include "queues/engine_tasks.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "queues/engine_queues.h"
#include "session/session_slots.h"

namespace ov_bridge {
namespace {

struct EngineTask {
  std::shared_ptr<Session> session;
  EngineWork work;
};

}  // namespace

bool submitToEngine(EngineWork work, TaskLane lane) {
  std::shared_ptr<Session> session = currentSession();
  if (session == nullptr || session->completed.load()) return false;
  auto *task = new (std::nothrow) EngineTask{std::move(session), std::move(work)};
  if (task == nullptr) std::abort();
  if (postMainTask(task, runPostedTask, lane)) return true;
  // Refused input was never queued, so runPostedTask will not come to free it.
  delete task;
  return false;
}

void runPostedTask(void *engineTask) {
  auto *task = static_cast<EngineTask *>(engineTask);
  // runtime is written only on this thread, so it is read without runtimeMutex.
  if (task->session->runtime != nullptr) {
    task->work(task->session);
  }
  delete task;
}

}  // namespace ov_bridge

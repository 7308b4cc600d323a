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

void submitToEngine(EngineWork work) {
  std::shared_ptr<Session> session = currentSession();
  if (session == nullptr || session->completed.load()) return;
  auto *task = new (std::nothrow) EngineTask{std::move(session), std::move(work)};
  if (task == nullptr) std::abort();
  ov_renpy_android_post_main_task(task, runPostedTask);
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

// request_exit and exit_requested.
#include <memory>

#include "host_bridge/session_slots.h"
#include "queues/engine_queues.h"
#include "queues/engine_tasks.h"
#include "session/session_slots.h"

using namespace ov_bridge;

namespace {

constexpr unsigned kLargestExitCode = 255;

void stopRuntime(const std::shared_ptr<Session> &session) { session->api->request_stop(session->runtime); }

}  // namespace

// The code is only range-checked; nothing keeps it.
extern "C" int ov_renpy_android_request_exit(unsigned code) {
  if (code > kLargestExitCode) return 0;
  std::shared_ptr<Session> session = currentSession();
  if (session == nullptr || session->completed.load()) return 0;
  session->exitRequested.store(true);
  // Before the runtime exists the queued stop does nothing when it runs, and SDL_main, seeing
  // exitRequested, skips start.
  if (ov_renpy_android_is_main_thread() && session->runtime != nullptr) {
    stopRuntime(session);
  } else {
    submitToEngine(stopRuntime, TaskLane::kAhead);
  }
  return 1;
}

extern "C" int ov_renpy_android_exit_requested(void) {
  std::shared_ptr<Session> session = currentSession();
  return session != nullptr && session->exitRequested.load() ? 1 : 0;
}

#include "queues/engine_wake.h"

#include <memory>
#include <mutex>

#include "queues/engine_queues.h"
#include "queues/pending_call_pacing.h"
#include "queues/sdl2_wake.h"
#include "session/session_slots.h"

namespace ov_bridge {
namespace {

// The current session's interpreter takes one pending call; 0 when it did.
int postPendingCall() {
  const std::shared_ptr<Session> session = currentSession();
  const std::shared_ptr<LoadedSubstrate> substrate =
      session != nullptr ? std::atomic_load(&session->substrate) : nullptr;
  auto post = substrate != nullptr ? substrate->initRecord.post_pending_call : nullptr;
  return post != nullptr ? post(drainFromPendingCall, nullptr) : -1;
}

void schedulePendingCall(const Session &session) {
  const std::shared_ptr<LoadedSubstrate> substrate = std::atomic_load(&session.substrate);
  if (substrate == nullptr || substrate->initRecord.post_pending_call == nullptr) return;
  requestPendingCall(postPendingCall);
}

// The session's bound SDL 3 host or SDL 1.2 layer wakes its own event loop; false when it has
// neither, and SDL 2 is the event loop.
bool wakeSessionHost(Session &session) {
  const OVRenPySDL3HostOps *ops = session.sdl3HostOps.load();
  if (ops != nullptr && ops->wake != nullptr) {
    ops->wake();
    return true;
  }
  if (!session.sdl1Bound.load()) return false;
  void (*wakeVideo)(void) = nullptr;
  {
    std::lock_guard<std::mutex> lock(session.mediaMutex);
    wakeVideo = session.sdl1WakeVideo;
  }
  if (wakeVideo == nullptr) return false;
  wakeVideo();
  return true;
}

}  // namespace

int wakeEngineThread() {
  std::shared_ptr<Session> session = currentSession();
  if (session != nullptr) {
    schedulePendingCall(*session);
    if (wakeSessionHost(*session)) return 0;
  }
  signalSdl2Wake();
  return 0;
}

int drainFromPendingCall(void *) {
  runPacedDrain(ov_renpy_android_drain_main_tasks);
  return 0;
}

void armEventLoopWake() { armSdl2Wake(); }

bool sdl2WakePending() { return sdl2WakeSignalled(); }

}  // namespace ov_bridge

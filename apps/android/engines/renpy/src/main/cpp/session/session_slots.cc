#include "session/session_slots.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "session/process_log.h"

namespace ov_bridge {
namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

// The session mutex is the outermost lock; nothing else is taken while it is held. Never
// destroyed: a prepare or SDL_main may still wait on the condition variable when the process
// exits, and the slots' Sessions must not be torn down after the libraries they refer to.
struct SessionSlots {
  std::mutex mutex;
  std::condition_variable changed;
  std::shared_ptr<Session> current;  // guarded by mutex
  std::shared_ptr<Session> last;     // guarded by mutex
  size_t handOverWaiters = 0;        // guarded by mutex: prepares blocked in the hand-over wait
};
SessionSlots &slots() {
  static SessionSlots *state = new SessionSlots;
  return *state;
}

Clock::time_point deadlineAfter(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool currentIsActive(const SessionSlots &state) {
  return state.current != nullptr && !state.current->completed.load();
}

}  // namespace

SessionWaits &sessionWaits() {
  static SessionWaits waits;
  return waits;
}

std::shared_ptr<Session> currentSession() {
  SessionSlots &state = slots();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.current;
}

std::shared_ptr<Session> lastSession() {
  SessionSlots &state = slots();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.last;
}

std::shared_ptr<Session> currentOrLastSession() {
  SessionSlots &state = slots();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.current != nullptr ? state.current : state.last;
}

bool publishPreparedSession(const std::shared_ptr<Session> &session) {
  SessionSlots &state = slots();
  std::unique_lock<std::mutex> lock(state.mutex);
  const Clock::time_point deadline = deadlineAfter(sessionWaits().prepareSeconds.load());
  if (currentIsActive(state)) {
    ++state.handOverWaiters;
    state.changed.notify_all();
    state.changed.wait_until(lock, deadline, [&state] { return !currentIsActive(state); });
    --state.handOverWaiters;
  }
  if (currentIsActive(state)) {
    return false;
  }
  state.last.reset();
  state.current.reset();
  redirectProcessOutput(session->roots[kLogRoot]);
  state.current = session;
  state.changed.notify_all();
  return true;
}

std::shared_ptr<Session> takeSessionForEngine() {
  SessionSlots &state = slots();
  std::unique_lock<std::mutex> lock(state.mutex);
  const Clock::time_point deadline = deadlineAfter(sessionWaits().engineSeconds.load());
  state.changed.wait_until(lock, deadline, [&state] { return state.current != nullptr; });
  return state.current;
}

void finishSession(const std::shared_ptr<Session> &session) {
  session->completed.store(true);
  SessionSlots &state = slots();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.current == session) {
    state.last = session;
    state.current.reset();
  }
  state.changed.notify_all();
}

bool awaitHandOverWaiters(size_t count, double seconds) {
  SessionSlots &state = slots();
  std::unique_lock<std::mutex> lock(state.mutex);
  return state.changed.wait_until(lock, deadlineAfter(seconds),
                                  [&state, count] { return state.handOverWaiters >= count; });
}

}  // namespace ov_bridge

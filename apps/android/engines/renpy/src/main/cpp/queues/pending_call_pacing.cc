#include "queues/pending_call_pacing.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "queues/engine_queues.h"
#include "queues/process_thread.h"

namespace ov_bridge {
namespace {

// Written by the waking threads, the engine thread's drains and the pacing thread, all under mutex
// (a leaf lock, never held while a call is posted or a drain runs). Never destroyed: the pacing
// thread waits on it while the process exits.
struct Pacing {
  std::mutex mutex;
  std::condition_variable due;  // signalled when a wake is deferred or a drain ends
  bool scheduled = false;       // a pending call was taken by the interpreter and has not begun
  bool draining = false;        // a paced drain runs
  bool deferred = false;        // a wake waits for the pacing thread
  PendingCallPoster poster = nullptr;  // the deferred wake's
  double notBefore = 0;         // monotonic seconds: the next pending call not before this
};
Pacing &pacing() {
  static Pacing *state = new Pacing;
  return *state;
}
std::once_flag g_pacerStarted;

double now() { return ov_renpy_android_monotonic_seconds(); }

// Outside the lock: the interpreter's own lock is taken by the post.
void post(PendingCallPoster poster) {
  if (poster() == 0) return;
  // Refused (the interpreter cannot take pending calls yet): a later wake tries again.
  Pacing &state = pacing();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.scheduled = false;
}

[[noreturn]] void runPacer() {
  Pacing &state = pacing();
  for (;;) {
    PendingCallPoster poster = nullptr;
    {
      std::unique_lock<std::mutex> lock(state.mutex);
      state.due.wait(lock, [&state] { return state.deferred && !state.draining; });
      const double wait = state.notBefore - now();
      if (wait > 0) {
        // Woken early (a drain ended, another deferral): look again.
        state.due.wait_for(lock, std::chrono::duration<double>(wait));
        continue;
      }
      state.deferred = false;
      state.scheduled = true;
      poster = state.poster;
    }
    post(poster);
  }
}

void startPacer() { startProcessThread(runPacer); }

}  // namespace

void requestPendingCall(PendingCallPoster poster) {
  Pacing &state = pacing();
  bool atOnce = false;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.scheduled || state.deferred) return;
    atOnce = !state.draining && now() >= state.notBefore;
    state.scheduled = atOnce;
    state.deferred = !atOnce;
    state.poster = poster;
  }
  if (atOnce) {
    post(poster);
    return;
  }
  std::call_once(g_pacerStarted, startPacer);
  state.due.notify_one();
}

void runPacedDrain(void (*drain)()) {
  Pacing &state = pacing();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.scheduled = false;
    state.draining = true;
  }
  const double begun = now();
  drain();
  const double ended = now();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.draining = false;
    state.notBefore = ended + (ended - begun);
  }
  state.due.notify_one();
}

}  // namespace ov_bridge

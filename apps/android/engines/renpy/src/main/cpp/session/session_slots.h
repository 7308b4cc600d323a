// The process-wide current and last Session and the hand-over between prepare and SDL_main.
//
// The session mutex guards both slots and the hand-over waiter count; the session condition
// variable is signalled when a Session is published or finished and when a prepare starts
// waiting. It is the outermost lock of the bridge: everyone else copies the current reference
// under it and lets go at once; only the prepare hand-over does file work (the log redirect)
// while holding it.
#ifndef OV_BRIDGE_SESSION_SLOTS_H
#define OV_BRIDGE_SESSION_SLOTS_H

#include <atomic>
#include <cstddef>
#include <memory>

#include "session/session.h"

namespace ov_bridge {

// How long a prepare waits for the previous Session to end, and SDL_main for a prepared one.
constexpr double kPrepareHandOverWaitSeconds = 5.0;
constexpr double kEngineSessionWaitSeconds = 90.0;

// The wait lengths in use, initialised from the constants. Only the test variant of the library
// changes them, before any Session exists.
struct SessionWaits {
  std::atomic<double> prepareSeconds{kPrepareHandOverWaitSeconds};
  std::atomic<double> engineSeconds{kEngineSessionWaitSeconds};
};
SessionWaits &sessionWaits();

// Copies of the slots' references (empty when the slot is empty).
std::shared_ptr<Session> currentSession();
std::shared_ptr<Session> lastSession();
// The current Session, else the last one, under one hold of the session mutex.
std::shared_ptr<Session> currentOrLastSession();

// prepare's hand-over: waits until no uncompleted Session is current (at most the prepare wait),
// then clears both slots, redirects the process output into the new Session's log root and
// publishes it as current, waking every waiter. False, with nothing changed, when the previous
// Session is still active at the deadline.
bool publishPreparedSession(const std::shared_ptr<Session> &session);

// SDL_main's take: the current Session at once, else the first one published within the engine
// wait; empty when none came.
std::shared_ptr<Session> takeSessionForEngine();

// SDL_main's end guard: marks the Session completed, moves it from the current to the last slot
// when it is still current, and wakes every waiter.
void finishSession(const std::shared_ptr<Session> &session);

// Waits until at least count prepares are blocked in the hand-over wait; false when that did not
// happen within seconds. For tests, which must know that a prepare is waiting before they end
// the Session it waits for.
bool awaitHandOverWaiters(size_t count, double seconds);

}  // namespace ov_bridge

#endif

/*
 * Forwards calls from tests to the bridge's internal session, queue and wake functions, which
 * share their state with the bridge in the same library. Nothing is kept or locked here, so thread
 * rules and preconditions are those of the functions called.
 */
#include "testing/bridge_testing.h"

#include <utility>

#include "host_bridge/host_bridge_table.h"
#include "queues/engine_wake.h"
#include "session/session_slots.h"

using namespace ov_bridge;

// The two values are stored one after the other, so set them before starting threads that wait; a
// reader in between could see one new and one old value.
extern "C" void ov_renpy_bridge_testing_set_waits(double prepareSeconds, double engineSeconds) {
  sessionWaits().prepareSeconds.store(prepareSeconds);
  sessionWaits().engineSeconds.store(engineSeconds);
}

bool ov_renpy_bridge_testing_await_hand_over_waiters(size_t count, double seconds) {
  return awaitHandOverWaiters(count, seconds);
}

std::shared_ptr<Session> ov_renpy_bridge_testing_current_session() { return currentSession(); }

std::shared_ptr<Session> ov_renpy_bridge_testing_last_session() { return lastSession(); }

std::shared_ptr<Session> ov_renpy_bridge_testing_take_session() { return takeSessionForEngine(); }

void ov_renpy_bridge_testing_finish_session(const std::shared_ptr<Session> &session) { finishSession(session); }

bool ov_renpy_bridge_testing_submit_to_engine(EngineWork work, TaskLane lane) {
  return submitToEngine(std::move(work), lane);
}

size_t ov_renpy_bridge_testing_queued_main_tasks() { return queuedMainTasks(); }

bool ov_renpy_bridge_testing_sdl2_wake_pending() { return sdl2WakePending(); }

extern "C" int ov_renpy_bridge_testing_wake_engine_thread(void) { return wakeEngineThread(); }

void ov_renpy_bridge_testing_fill_host_bridge_table(OVRenPyAndroidHostBridgeV1 &table) {
  fillHostBridgeTable(table);
}

// The test variant of the bridge (libengine_vn_testing) exports these on top of everything the
// production library exports: shorter waits, and the internal pieces that SDL_main and the
// natives use, so that tests can drive them. The production library has none of them.
#ifndef OV_BRIDGE_TESTING_H
#define OV_BRIDGE_TESTING_H

#include <cstddef>
#include <memory>

#include "ov_renpy/host_bridge.h"
#include "queues/engine_tasks.h"
#include "session/bridge_export.h"
#include "session/session.h"

extern "C" {
// Replaces the prepare hand-over wait and SDL_main's wait for a prepared Session.
OV_BRIDGE_EXPORT void ov_renpy_bridge_testing_set_waits(double prepareSeconds, double engineSeconds);
// The wake function that SDL_main registers.
OV_BRIDGE_EXPORT int ov_renpy_bridge_testing_wake_engine_thread(void);
}

// True once at least count prepares are blocked in the hand-over wait, false after seconds.
OV_BRIDGE_EXPORT bool ov_renpy_bridge_testing_await_hand_over_waiters(size_t count, double seconds);

OV_BRIDGE_EXPORT std::shared_ptr<ov_bridge::Session> ov_renpy_bridge_testing_current_session();
OV_BRIDGE_EXPORT std::shared_ptr<ov_bridge::Session> ov_renpy_bridge_testing_last_session();
// SDL_main's take (with the engine wait) and its end guard.
OV_BRIDGE_EXPORT std::shared_ptr<ov_bridge::Session> ov_renpy_bridge_testing_take_session();
OV_BRIDGE_EXPORT void ov_renpy_bridge_testing_finish_session(const std::shared_ptr<ov_bridge::Session> &session);

OV_BRIDGE_EXPORT bool ov_renpy_bridge_testing_submit_to_engine(ov_bridge::EngineWork work,
                                                               ov_bridge::TaskLane lane = ov_bridge::TaskLane::kOrdered);
// Tasks queued for the engine thread, and whether an SDL 2 wake waits for the engine's next pump.
OV_BRIDGE_EXPORT size_t ov_renpy_bridge_testing_queued_main_tasks();
OV_BRIDGE_EXPORT bool ov_renpy_bridge_testing_sdl2_wake_pending();
OV_BRIDGE_EXPORT void ov_renpy_bridge_testing_fill_host_bridge_table(OVRenPyAndroidHostBridgeV1 &table);

#endif

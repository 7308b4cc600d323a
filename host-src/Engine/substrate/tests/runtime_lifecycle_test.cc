// start, request_stop and destroy in every state, the deferred free, and the runner's finish.
#include <gtest/gtest.h>

#include <thread>

#include "fake_host_bridge.h"
#include "fake_media_backend.h"
#include "fake_module_set.h"
#include "substrate_test_support.h"

namespace {

// Moves runtimes through their states with start, request_stop, destroy and the runner's
// finish_session, and checks the notifications, the stop signals and the moment of the free. The
// test plays the session runner: it claims the control channel, and before a session ends it
// releases the channel and then calls finish_session. While a runner is active, destroy only asks
// for a stop, and the free follows as a main-thread task that the test runs by hand from the fake
// bridge's queue. The free unbinds the backend first and releases the module set second, and it
// stops if either fails.
#define LIFECYCLE_SUITE OV_ABI_SUITE(RuntimeLifecycle)
class LIFECYCLE_SUITE : public RuntimeTest {
 protected:
  // In these states a runner still has to finish, so destroy cannot free at once and
  // finish_session has to be called first.
  static bool runner_holds(uint32_t state) {
    return state == OV_RENPY_STATE_STARTING || state == OV_RENPY_STATE_RUNNING || state == OV_RENPY_STATE_STOPPING;
  }

  // A runtime in the given state; in states 2 to 4 its runner is active and holds the control
  // channel, as the session runner does while a session runs.
  RenPyRuntime *runtime_in_state(uint32_t state) {
    // A created runtime has no runner yet, so it returns before the channel is claimed.
    if (state == OV_RENPY_STATE_CREATED) return create_runtime();
    RenPyRuntime *rt = state == OV_RENPY_STATE_STARTING ? started_runtime() : running_runtime();
    // Claimed before any stop is requested, so that the stop shows up in control_actions, which
    // the tests read.
    EXPECT_EQ(seams->claim_control_channel(rt), 0);
    if (state == OV_RENPY_STATE_STOPPING) {
      EXPECT_EQ(api->request_stop(rt), OV_RENPY_STATUS_OK);
    }
    // The final states are reached through STATE_RUNNING. The status passed to finish_session
    // picks between them: 0 gives FINISHED, anything else used here gives FAILED. The channel is
    // released first, as when a session ends.
    if (state == OV_RENPY_STATE_FAILED || state == OV_RENPY_STATE_FINISHED) {
      EXPECT_EQ(seams->release_control_channel(rt), 0);
      seams->finish_session(rt, state == OV_RENPY_STATE_FAILED ? OV_RENPY_STATUS_WRONG_STATE : 0);
    }
    EXPECT_EQ(api->state(rt), state);
    return rt;
  }

  // Ends the runtime whatever its state and binds the set again for the next one.
  void dispose(RenPyRuntime *rt, uint32_t state) {
    // destroy frees at once when no runner is active. Otherwise it leaves the free to
    // finish_session, which queues it, so the main tasks have to run before the check for null.
    api->destroy(rt);
    if (runner_holds(state)) {
      EXPECT_EQ(seams->release_control_channel(rt), 0);
      seams->finish_session(rt, 0);
    }
    // A host callback on the worker may itself queue a main task, so the worker is left to finish
    // before the queue is run.
    fake_bridge::wait_for_worker_idle();
    fake_bridge::run_queued_main_tasks();
    // This assertion returns only from dispose, so callers in a loop wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_EQ(seams->current_runtime(), nullptr);
    ASSERT_EQ(bind_set(), OV_RENPY_STATUS_OK);
  }

  // The recorder keeps events across the rounds of a loop, so tests compare this count before and
  // after a step and do not expect fixed totals.
  size_t state_events() { return recorder.events_of(HostEvent::kState).size(); }
};

const uint32_t kAllStates[] = {OV_RENPY_STATE_CREATED,  OV_RENPY_STATE_STARTING, OV_RENPY_STATE_RUNNING,
                               OV_RENPY_STATE_STOPPING, OV_RENPY_STATE_FAILED,   OV_RENPY_STATE_FINISHED};

// start only changes the state and queues one task; the runner itself runs later, when the main
// queue is run.
TEST_F(LIFECYCLE_SUITE, StartQueuesTheRunnerOnTheMainThread) {
  RenPyRuntime *rt = create_runtime();
  EXPECT_EQ(api->start(nullptr), OV_RENPY_STATUS_INVALID);
  int off_main = -1;
  std::thread([&] { off_main = api->start(rt); }).join();
  EXPECT_EQ(off_main, OV_RENPY_STATUS_NOT_MAIN_THREAD);
  // The refused call off the main thread must leave the runtime startable, which the start further
  // down relies on.
  EXPECT_EQ(api->state(rt), static_cast<uint32_t>(OV_RENPY_STATE_CREATED));

  std::thread::id runner_thread;
  RenPyRuntime *runner_rt = nullptr;
  // Replaces the runner with one that records its thread and argument. It marks itself active but
  // does not finish, so the runtime stays in STATE_STARTING.
  runner = [&](RenPyRuntime *r) {
    runner_thread = std::this_thread::get_id();
    runner_rt = r;
    seams->mark_runner_active(r);
  };
  ASSERT_EQ(api->start(rt), OV_RENPY_STATUS_OK);
  EXPECT_EQ(api->state(rt), static_cast<uint32_t>(OV_RENPY_STATE_STARTING));
  EXPECT_EQ(runner_rt, nullptr) << "the runner ran inside start";
  // The state has already changed although the runner has not run, so a second start is refused
  // and cannot queue a second runner.
  EXPECT_EQ(api->start(rt), OV_RENPY_STATUS_WRONG_STATE);
  ASSERT_EQ(fake_bridge::run_queued_main_tasks(), 1u);
  EXPECT_EQ(runner_rt, rt);
  EXPECT_EQ(runner_thread, std::this_thread::get_id());

  std::vector<HostEvent> states = recorder.events_of(HostEvent::kState);
  ASSERT_EQ(states.size(), 1u) << "create must not notify state 1";
  // In a state event v[0] is the new state and v[1] the status that came with it.
  EXPECT_EQ(states[0].v[0], static_cast<uint64_t>(OV_RENPY_STATE_STARTING));
  EXPECT_EQ(states[0].v[1], 0u);
}

TEST_F(LIFECYCLE_SUITE, RequestStopInEveryState) {
  // notifies is about the host's state callback, signals about the backend's request_stop and the
  // stop bit in the control channel. They differ in one state: a repeated stop signals again
  // without a new notification.
  struct Expected {
    int answer;
    uint32_t state_after;
    bool notifies, signals;
  };
  auto expected = [](uint32_t state) -> Expected {
    switch (state) {
      case OV_RENPY_STATE_STARTING:
      case OV_RENPY_STATE_RUNNING: return {OV_RENPY_STATUS_OK, OV_RENPY_STATE_STOPPING, true, true};
      case OV_RENPY_STATE_STOPPING: return {OV_RENPY_STATUS_OK, OV_RENPY_STATE_STOPPING, false, true};
      default: return {OV_RENPY_STATUS_WRONG_STATE, state, false, false};
    }
  };
  EXPECT_EQ(api->request_stop(nullptr), OV_RENPY_STATUS_INVALID);
  for (uint32_t state : kAllStates) {
    SCOPED_TRACE(testing::Message() << "state " << state);
    RenPyRuntime *rt = runtime_in_state(state);
    // Both counts are taken after the runtime was brought to its state, since reaching
    // STATE_STOPPING already cost one notification and one stop signal.
    size_t events_before = state_events();
    int stops_before = fake_backend::calls().request_stop;
    Expected e = expected(state);
    int answer = -1;
    // Any thread may ask.
    std::thread([&] { answer = api->request_stop(rt); }).join();
    EXPECT_EQ(answer, e.answer);
    EXPECT_EQ(api->state(rt), e.state_after);
    std::vector<HostEvent> states = recorder.events_of(HostEvent::kState);
    // Asserted and not just expected, because back() on an empty vector would be undefined.
    ASSERT_EQ(states.size(), events_before + (e.notifies ? 1 : 0));
    if (e.notifies) {
      EXPECT_EQ(states.back().v[0], static_cast<uint64_t>(OV_RENPY_STATE_STOPPING));
      EXPECT_EQ(states.back().v[1], 0u);
    }
    EXPECT_EQ(fake_backend::calls().request_stop - stops_before, e.signals ? 1 : 0);
    // The channel is held only in these states. Bit 0 of the actions is the stop request.
    if (runner_holds(state)) {
      EXPECT_EQ(seams->control_actions(rt) & 1u, e.signals ? 1u : 0u);
    }
    ASSERT_NO_FATAL_FAILURE(dispose(rt, state));
  }
}

// An engine may discard the quit event it got while starting up: a requested stop is delivered
// again once its first frame is up, and only then.
TEST_F(LIFECYCLE_SUITE, AStopDuringStartUpIsDeliveredAgainAtTheFirstFrame) {
  // The round without a stop shows that the first frame alone sends no signal: the count stays at
  // 0, where the other round goes from 1 to 2.
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop requested" : "no stop");
    RenPyRuntime *rt = running_runtime();
    ASSERT_EQ(seams->claim_control_channel(rt), 0);
    int stops_before = fake_backend::calls().request_stop;
    if (stop) ASSERT_EQ(api->request_stop(rt), OV_RENPY_STATUS_OK);
    EXPECT_EQ(fake_backend::calls().request_stop - stops_before, stop ? 1 : 0);
    // Start-up steps must come in order from stage 1, so twelve complete stages (flag 8) are sent
    // before the first frame can be accepted.
    for (int32_t stage = 1; stage <= 12; ++stage) seams->startup_sink(rt, stage, 1, 1, 8);
    EXPECT_EQ(fake_backend::calls().request_stop - stops_before, stop ? 1 : 0) << "not before the first frame";
    // 8 | 16 marks stage 13 as complete and as the first frame, which is what triggers the second
    // delivery.
    seams->startup_sink(rt, 13, 1, 1, 8 | 16);
    EXPECT_EQ(fake_backend::calls().request_stop - stops_before, stop ? 2 : 0);
    EXPECT_EQ(seams->control_actions(rt) & 1u, stop ? 1u : 0u);
    ASSERT_EQ(seams->release_control_channel(rt), 0);
    seams->finish_session(rt, 0);
    destroy_and_free(rt);
    ASSERT_EQ(bind_set(), OV_RENPY_STATUS_OK);
  }
}

// Covers both ways to the free: directly inside destroy when no runner is active, and through a
// queued task after the runner's finish. The backend and the set are let go exactly once either
// way.
TEST_F(LIFECYCLE_SUITE, DestroyInEveryStateFreesAndAllowsANewCreate) {
  for (uint32_t state : kAllStates) {
    SCOPED_TRACE(testing::Message() << "state " << state);
    RenPyRuntime *rt = runtime_in_state(state);
    size_t events_before = state_events();
    int stops_before = fake_backend::calls().request_stop;
    int unbinds_before = fake_backend::calls().unbind;
    int releases_before = fake_module_set::hooks().unbind_calls;

    api->destroy(rt);
    if (runner_holds(state)) {
      // The host never hears of this state 4; the runner frees the runtime when it ends.
      EXPECT_EQ(api->state(rt), static_cast<uint32_t>(OV_RENPY_STATE_STOPPING));
      // Holds for STATE_STOPPING too: destroy signals the stop again even if one was already
      // requested.
      EXPECT_EQ(fake_backend::calls().request_stop - stops_before, 1);
      EXPECT_EQ(seams->control_actions(rt) & 1u, 1u);
      EXPECT_EQ(seams->current_runtime(), rt);
      // The state still reads STOPPING, in which a stop was accepted before, but a destroyed
      // runtime refuses further requests.
      EXPECT_EQ(api->request_stop(rt), OV_RENPY_STATUS_WRONG_STATE);
      EXPECT_EQ(seams->release_control_channel(rt), 0);
      seams->finish_session(rt, 0);
      // finish_session is called from within the runner, so freeing here would pull the runtime
      // from under its caller. It only queues the free.
      EXPECT_EQ(seams->current_runtime(), rt) << "the free must wait for the runner to return";
      EXPECT_EQ(fake_bridge::run_queued_main_tasks(), 1u);
    } else {
      EXPECT_EQ(fake_backend::calls().request_stop - stops_before, 0);
    }
    EXPECT_EQ(seams->current_runtime(), nullptr);
    EXPECT_EQ(fake_backend::calls().unbind - unbinds_before, 1);
    EXPECT_EQ(fake_module_set::hooks().unbind_calls - releases_before, 1);
    // Covers the runner's finish as well, which would have reported a final state had the runtime
    // not been destroyed.
    EXPECT_EQ(state_events(), events_before) << "a notification arrived after destroy";

    // The free released the set, so it must be bound again before the next create.
    ASSERT_EQ(bind_set(), OV_RENPY_STATUS_OK);
    RenPyRuntime *next = create_runtime();
    EXPECT_EQ(api->state(next), static_cast<uint32_t>(OV_RENPY_STATE_CREATED));
    ASSERT_NO_FATAL_FAILURE(dispose(next, OV_RENPY_STATE_CREATED));
  }
}

TEST_F(LIFECYCLE_SUITE, SecondDestroyReturnsAtOnce) {
  RenPyRuntime *rt = runtime_in_state(OV_RENPY_STATE_RUNNING);
  api->destroy(rt);
  api->destroy(rt);
  // Had the second destroy run the stop path again, this would be 2.
  EXPECT_EQ(fake_backend::calls().request_stop, 1);
  api->destroy(nullptr);
  EXPECT_EQ(seams->release_control_channel(rt), 0);
  seams->finish_session(rt, 0);
  fake_bridge::run_queued_main_tasks();
  EXPECT_EQ(seams->current_runtime(), nullptr);
}

// The free belongs to the main thread, so a destroy from elsewhere only queues it. Until the task
// runs, the runtime stays current with its state unchanged.
TEST_F(LIFECYCLE_SUITE, DestroyOffTheMainThreadHandsTheFreeToIt) {
  RenPyRuntime *rt = create_runtime();
  std::thread([&] { api->destroy(rt); }).join();
  EXPECT_EQ(seams->current_runtime(), rt);
  EXPECT_EQ(api->state(rt), static_cast<uint32_t>(OV_RENPY_STATE_CREATED));
  EXPECT_EQ(fake_bridge::run_queued_main_tasks(), 1u);
  EXPECT_EQ(seams->current_runtime(), nullptr);
}

// The callback runs on the notification worker. A destroy that waited there for the worker to go
// idle would wait for its own caller and never return.
TEST_F(LIFECYCLE_SUITE, DestroyFromAHostCallbackDoesNotWaitForItself) {
  RenPyRuntime *rt = runtime_in_state(OV_RENPY_STATE_RUNNING);
  EXPECT_EQ(seams->release_control_channel(rt), 0);
  // Set only now, so that the state notifications sent while the session came up do not trigger
  // it.
  recorder.set_on_next_state([&] { api->destroy(rt); });
  seams->finish_session(rt, 0);  // its state 6 notification destroys the runtime on the worker
  // Makes sure that the callback, and the destroy inside it, have run before the queue is looked
  // at.
  fake_bridge::wait_for_worker_idle();
  EXPECT_EQ(seams->current_runtime(), rt);
  EXPECT_EQ(fake_bridge::run_queued_main_tasks(), 1u);
  EXPECT_EQ(seams->current_runtime(), nullptr);
}

TEST_F(LIFECYCLE_SUITE, FreeWaitsWhileTheRunnerIsActive) {
  RenPyRuntime *rt = runtime_in_state(OV_RENPY_STATE_FINISHED);
  // Marks a finished runtime as active again, to produce a free that comes due while the runner
  // has not returned.
  seams->mark_runner_active(rt);
  api->destroy(rt);
  EXPECT_EQ(fake_bridge::run_queued_main_tasks(), 1u);
  EXPECT_EQ(seams->current_runtime(), rt) << "freed under an active runner";
  // The free task ran, found the runner active and queued itself again: one task ran and one is
  // waiting.
  EXPECT_EQ(fake_bridge::queued_main_tasks(), 1u) << "the free did not wait in the queue";
  seams->finish_session(rt, 0);
  // finish_session cleared the active mark without adding a second free, so a single task is left
  // and this time it frees.
  EXPECT_EQ(fake_bridge::run_queued_main_tasks(), 1u);
  EXPECT_EQ(seams->current_runtime(), nullptr);
}

// The backend may still use what the set provides, so when its unbind fails the free ends there:
// the set stays taken and the runtime stays current with the reason in last_error.
TEST_F(LIFECYCLE_SUITE, FreeStopsWhenTheBackendCannotLetGo) {
  RenPyRuntime *rt = create_runtime();
  fake_backend::results().unbind = 5;
  api->destroy(rt);
  EXPECT_EQ(seams->current_runtime(), rt);
  EXPECT_STREQ(api->last_error(rt), "selected media backend teardown failed (5)");
  EXPECT_EQ(fake_module_set::hooks().unbind_calls, 0) << "the set was released after a failed unbind";
  OVRenPyRuntimeCreateParamsV1 p = params();
  RenPyRuntime *out = nullptr;
  // The runtime that could not be freed still counts as the one of this process.
  EXPECT_EQ(api->create(&p, nullptr, &out), OV_RENPY_STATUS_WRONG_STATE);
}

TEST_F(LIFECYCLE_SUITE, FreeStopsWhenTheSetCannotBeReleased) {
  RenPyRuntime *rt = create_runtime();
  // Here the backend's unbind succeeds and the release of the set fails, which is the later step
  // of the free and leaves its own message.
  fake_module_set::hooks().unbind = 1;
  api->destroy(rt);
  EXPECT_EQ(seams->current_runtime(), rt);
  EXPECT_STREQ(api->last_error(rt), "exact native-module set teardown lost ownership");
}

TEST_F(LIFECYCLE_SUITE, FinishSetsTheFinalStateOnce) {
  struct Case {
    int status;
    uint32_t state;
  } cases[] = {{0, OV_RENPY_STATE_FINISHED}, {4, OV_RENPY_STATE_FAILED}, {6, OV_RENPY_STATE_FAILED}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status);
    RenPyRuntime *rt = runtime_in_state(OV_RENPY_STATE_RUNNING);
    EXPECT_EQ(seams->release_control_channel(rt), 0);
    size_t before = state_events();
    seams->finish_session(rt, c.status);
    // The same final state a second time must change nothing and notify nobody; the count below
    // allows one event for both calls.
    seams->finish_session(rt, c.status);
    EXPECT_EQ(api->state(rt), c.state);
    std::vector<HostEvent> states = recorder.events_of(HostEvent::kState);
    ASSERT_EQ(states.size(), before + 1) << "a repeated final state was notified again";
    EXPECT_EQ(states.back().v[0], static_cast<uint64_t>(c.state));
    // The host gets the status as it was passed, so 4 and 6 can be told apart although both end in
    // STATE_FAILED.
    EXPECT_EQ(states.back().v[1], static_cast<uint64_t>(c.status));
    EXPECT_EQ(seams->current_runtime(), rt) << "finish freed a runtime that was not destroyed";
    ASSERT_NO_FATAL_FAILURE(dispose(rt, c.state));
  }
}

TEST_F(LIFECYCLE_SUITE, SessionRunnerEndsAtOnceWhenStopWasRequestedFirst) {
  seams->set_runner_entry(nullptr);
  RenPyRuntime *rt = create_runtime();
  ASSERT_EQ(api->start(rt), OV_RENPY_STATUS_OK);
  // Comes after start but before the queue is run, so the runner finds the stop already requested
  // when it begins.
  ASSERT_EQ(api->request_stop(rt), OV_RENPY_STATUS_OK);
  ASSERT_EQ(fake_bridge::run_queued_main_tasks(), 1u);
  EXPECT_EQ(api->state(rt), static_cast<uint32_t>(OV_RENPY_STATE_FINISHED));
  std::vector<HostEvent> states = recorder.events_of(HostEvent::kState);
  // The events are STARTING, STOPPING and FINISHED. A stop before the session began is a normal
  // end, with status 0 and no error text.
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[2].v[0], static_cast<uint64_t>(OV_RENPY_STATE_FINISHED));
  EXPECT_EQ(states[2].v[1], 0u);
  EXPECT_STREQ(api->last_error(rt), "");
}

TEST_F(LIFECYCLE_SUITE, SessionRunnerNeverLeavesAStartedSessionHanging) {
  seams->set_runner_entry(nullptr);
  RenPyRuntime *rt = create_runtime();
  ASSERT_EQ(api->start(rt), OV_RENPY_STATUS_OK);
  ASSERT_EQ(fake_bridge::run_queued_main_tasks(), 1u);
  uint32_t state = api->state(rt);
  // Either outcome is accepted, because how far the session gets depends on what it finds; what
  // counts is that it reached a final state.
  EXPECT_TRUE(state == OV_RENPY_STATE_FAILED || state == OV_RENPY_STATE_FINISHED) << state;
  if (state == OV_RENPY_STATE_FAILED) {
    EXPECT_STRNE(api->last_error(rt), "");
  }
  destroy_and_free(rt);
}

}  // namespace

// The session runner driven through the real substrate with the fake host bridge and a recording
// media backend. The fixture's roots do not exist, so the embedded CPython host refuses to be
// created: these cases cover every step up to the host and the whole teardown; the engine run is
// covered by the real-interpreter cases.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "control_channel.h"
#include "fake_host_bridge.h"
#include "fake_media_backend.h"
#include "recording_backend.h"
#include "substrate_test_support.h"

namespace {

using Calls = std::vector<std::string>;

// Re-posts itself on the main thread while a session runs, so it runs inside every flush of the
// host; records the control channel's pending actions each time.
struct ActionsProbe {
  static std::atomic<RenPyRuntime *> target;
  static const OVRenPySubstrateSeamsV1 *seams;
  static std::vector<uint32_t> samples;

  static void run(void *) {
    RenPyRuntime *rt = target.load();
    if (rt == nullptr) return;
    samples.push_back(seams->control_actions(rt));
    post();
  }
  static void post() { fake_bridge::full_table().post_main_task(nullptr, run); }
};
std::atomic<RenPyRuntime *> ActionsProbe::target{nullptr};
const OVRenPySubstrateSeamsV1 *ActionsProbe::seams = nullptr;
std::vector<uint32_t> ActionsProbe::samples;

class OV_ABI_SUITE(SessionRunner) : public RuntimeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RuntimeTest::SetUp());
    static const OVRenPyMediaBackendV1 *backends[] = {&recording_backend::record()};
    seams->set_media_backends(backends, 1);
    seams->set_runner_entry(nullptr);
    ActionsProbe::seams = seams;
  }

  RenPyRuntime *create_with_flags(uint32_t flags) {
    OVRenPyRuntimeCreateParamsV1 p = params();
    p.configuration_flags = flags;
    OVRenPyRuntimeHostCallbacksV1 c = recorder.callbacks();
    RenPyRuntime *rt = nullptr;
    EXPECT_EQ(api->create(&p, &c, &rt), OV_RENPY_STATUS_OK);
    return rt;
  }

  // Starts and runs the runner task to its end.
  void run_session(RenPyRuntime *rt) {
    ASSERT_EQ(api->start(rt), OV_RENPY_STATUS_OK);
    ASSERT_EQ(fake_bridge::run_queued_main_tasks(), 1u);
  }

  void probe_actions(RenPyRuntime *rt) {
    ActionsProbe::target = rt;
    ActionsProbe::post();
  }

  // Frees the runtime and binds the set again for a next session of the same case.
  void finish(RenPyRuntime *rt) {
    ActionsProbe::target = nullptr;
    destroy_and_free(rt);
    EXPECT_EQ(bind_set(), OV_RENPY_STATUS_OK);
    recording_backend::calls().clear();
    recording_backend::script() = {};
    first_event = recorder.events().size();
  }

  // The host events of the current session (since the last finish).
  std::vector<std::vector<uint64_t>> events(HostEvent::Kind kind, size_t values) {
    std::vector<HostEvent> all = recorder.events();
    std::vector<std::vector<uint64_t>> seen;
    for (size_t i = first_event; i < all.size(); ++i)
      if (all[i].kind == kind) seen.emplace_back(all[i].v, all[i].v + values);
    return seen;
  }
  std::vector<std::vector<uint64_t>> states() { return events(HostEvent::kState, 2); }
  std::vector<std::vector<uint64_t>> startup_steps() { return events(HostEvent::kStartup, 4); }

  size_t first_event = 0;

  // Whether the channel is free now (claims and gives it back).
  bool control_channel_free(RenPyRuntime *rt) {
    if (seams->claim_control_channel(rt) != 0) return false;
    EXPECT_EQ(seams->release_control_channel(rt), 0);
    return true;
  }
  bool platform_channel_free(RenPyRuntime *rt) {
    if (seams->claim_platform_channel(rt) != 0) return false;
    EXPECT_EQ(seams->release_platform_channel(rt), 0);
    return true;
  }
};

TEST_F(OV_ABI_SUITE(SessionRunner), StopBeforeTheRunnerBeginsFinishesWithoutTouchingTheBackend) {
  RenPyRuntime *rt = create_with_flags(0);
  ASSERT_EQ(api->start(rt), OV_RENPY_STATUS_OK);
  ASSERT_EQ(api->request_stop(rt), OV_RENPY_STATUS_OK);
  ASSERT_EQ(fake_bridge::run_queued_main_tasks(), 1u);

  EXPECT_EQ(api->state(rt), static_cast<uint32_t>(OV_RENPY_STATE_FINISHED));
  EXPECT_STREQ(api->last_error(rt), "");
  EXPECT_EQ(recording_backend::calls(), Calls{});
  EXPECT_TRUE(startup_steps().empty());
  EXPECT_EQ(states(), (std::vector<std::vector<uint64_t>>{{2, 0}, {4, 0}, {6, 0}}));
  finish(rt);
}

struct EarlyFailure {
  const char *name;
  int configure_audio_policy;
  int begin_main_loop;
  int status;
  const char *error;
  Calls calls;
  std::vector<std::vector<uint64_t>> steps;
};

// A failed audio policy or main-loop start ends the session at once: end_main_loop is not called.
TEST_F(OV_ABI_SUITE(SessionRunner), EarlyFailuresEndWithTheHandlersStatus) {
  const EarlyFailure cases[] = {
      {"audio policy", 4, 0, 4, "selected media backend audio-policy configuration failed (4)",
       {"configure_audio_policy(16)"}, {{1, 0, 1, 4}}},
      {"main loop", 0, 3, 3, "selected media backend main-loop startup failed (3)",
       {"configure_audio_policy(16)", "begin_main_loop"}, {{1, 0, 1, 4}, {1, 1, 1, 8}, {2, 0, 1, 4}}},
  };
  for (const EarlyFailure &c : cases) {
    SCOPED_TRACE(c.name);
    recording_backend::script().configure_audio_policy = c.configure_audio_policy;
    recording_backend::script().begin_main_loop = c.begin_main_loop;
    RenPyRuntime *rt = create_with_flags(OV_RENPY_CONFIG_DEVELOPER);
    ASSERT_NO_FATAL_FAILURE(run_session(rt));

    EXPECT_EQ(api->state(rt), static_cast<uint32_t>(OV_RENPY_STATE_FAILED));
    EXPECT_STREQ(api->last_error(rt), c.error);
    EXPECT_EQ(recording_backend::calls(), c.calls);
    EXPECT_EQ(startup_steps(), c.steps);
    EXPECT_EQ(states(), (std::vector<std::vector<uint64_t>>{{2, 0}, {5, static_cast<uint64_t>(c.status)}}));
    finish(rt);
  }
}

// The host cannot be created here: the runner has claimed both channels, queued the initial
// actions, and releases the channels before the main loop ends with the host's status.
TEST_F(OV_ABI_SUITE(SessionRunner), HostCreationFailureTearsDownInReverseOrder) {
  RenPyRuntime *rt = create_with_flags(0);
  bool control_free_at_end = false, platform_free_at_end = false;
  recording_backend::script().on_end_main_loop = [&](RenPyRuntime *at) {
    control_free_at_end = control_channel_free(at);
    platform_free_at_end = platform_channel_free(at);
  };
  ASSERT_NO_FATAL_FAILURE(run_session(rt));

  std::string error = api->last_error(rt);
  const std::string prefix = "embedded CPython host creation failed (";
  ASSERT_EQ(error.compare(0, prefix.size(), prefix), 0) << error;
  int status = std::stoi(error.substr(prefix.size()));
  EXPECT_NE(status, OV_RENPY_STATUS_OK);
  EXPECT_GT(error.size(), prefix.size() + 4) << "the host's own text follows";
  EXPECT_EQ(recording_backend::calls(),
            (Calls{"configure_audio_policy(0)", "begin_main_loop", "end_main_loop(" + std::to_string(status) + ")"}));
  EXPECT_TRUE(control_free_at_end);
  EXPECT_TRUE(platform_free_at_end);
  EXPECT_EQ(startup_steps(),
            (std::vector<std::vector<uint64_t>>{{1, 0, 1, 4}, {1, 1, 1, 8}, {2, 0, 1, 4}, {2, 1, 1, 8}, {3, 0, 1, 4}}));
  EXPECT_EQ(states(), (std::vector<std::vector<uint64_t>>{{2, 0}, {5, static_cast<uint64_t>(status)}}));
  finish(rt);
}

TEST_F(OV_ABI_SUITE(SessionRunner), EndMainLoopHasTheLastWordOnTheStatus) {
  RenPyRuntime *rt = create_with_flags(0);
  recording_backend::script().end_main_loop = OV_RENPY_STATUS_NOT_MAIN_THREAD;
  ASSERT_NO_FATAL_FAILURE(run_session(rt));

  EXPECT_EQ(api->state(rt), static_cast<uint32_t>(OV_RENPY_STATE_FAILED));
  EXPECT_EQ(states().back(), (std::vector<uint64_t>{5, OV_RENPY_STATUS_NOT_MAIN_THREAD}));
  EXPECT_EQ(std::string(api->last_error(rt)).rfind("embedded CPython host creation failed (", 0), 0u)
      << "the first failure's text stays";
  finish(rt);
}

// A control channel that is still claimed: no Python host, no channel released, end_main_loop(4).
TEST_F(OV_ABI_SUITE(SessionRunner), ClaimedControlChannelFailsWithFour) {
  RenPyRuntime *rt = create_with_flags(0);
  ASSERT_EQ(seams->claim_control_channel(rt), 0);
  bool platform_free_at_end = false;
  recording_backend::script().on_end_main_loop = [&](RenPyRuntime *at) {
    platform_free_at_end = platform_channel_free(at);
  };
  ASSERT_NO_FATAL_FAILURE(run_session(rt));

  EXPECT_STREQ(api->last_error(rt), "another Ren'Py native control channel is active");
  EXPECT_EQ(recording_backend::calls(), (Calls{"configure_audio_policy(0)", "begin_main_loop", "end_main_loop(4)"}));
  EXPECT_TRUE(platform_free_at_end) << "the platform channel was never claimed";
  EXPECT_EQ(states().back(), (std::vector<uint64_t>{5, 4}));
  EXPECT_EQ(startup_steps().size(), 4u) << "no host step";
  EXPECT_EQ(seams->release_control_channel(rt), 0) << "the runner left the other claim alone";
  finish(rt);
}

// A platform channel that is still claimed: the control channel is released again before the main
// loop ends, the platform claim is left alone.
TEST_F(OV_ABI_SUITE(SessionRunner), ClaimedPlatformChannelFailsWithFourAndReleasesControl) {
  RenPyRuntime *rt = create_with_flags(0);
  ASSERT_EQ(seams->claim_platform_channel(rt), 0);
  bool control_free_at_end = false;
  recording_backend::script().on_end_main_loop = [&](RenPyRuntime *at) {
    control_free_at_end = control_channel_free(at);
  };
  ASSERT_NO_FATAL_FAILURE(run_session(rt));

  EXPECT_STREQ(api->last_error(rt), "another Ren'Py native platform channel is active");
  EXPECT_EQ(recording_backend::calls(), (Calls{"configure_audio_policy(0)", "begin_main_loop", "end_main_loop(4)"}));
  EXPECT_TRUE(control_free_at_end);
  EXPECT_EQ(states().back(), (std::vector<uint64_t>{5, 4}));
  EXPECT_EQ(seams->release_platform_channel(rt), 0) << "the runner left the other claim alone";
  finish(rt);
}

struct InitialActions {
  uint32_t flags;
  uint32_t actions;
};

// What the engine finds in the control channel when its host is created.
TEST_F(OV_ABI_SUITE(SessionRunner), InitialActionsFollowTheConfigurationFlags) {
  const InitialActions cases[] = {
      {0, OV_CONTROL_ACTION_SKIP_READ_ONLY},
      {OV_RENPY_CONFIG_UNREAD_SKIP, OV_CONTROL_ACTION_SKIP_UNREAD},
      {OV_RENPY_CONFIG_AUTO_MODE, OV_CONTROL_ACTION_SKIP_READ_ONLY | OV_CONTROL_ACTION_TOGGLE_AUTO},
      {OV_RENPY_CONFIG_AUTO_MODE | OV_RENPY_CONFIG_UNREAD_SKIP,
       OV_CONTROL_ACTION_SKIP_UNREAD | OV_CONTROL_ACTION_TOGGLE_AUTO},
  };
  for (const InitialActions &c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags));
    RenPyRuntime *rt = create_with_flags(c.flags);
    ActionsProbe::samples.clear();
    probe_actions(rt);
    ASSERT_EQ(api->start(rt), OV_RENPY_STATUS_OK);
    fake_bridge::run_queued_main_tasks();  // the probe, then the runner with the probe in its flushes
    ASSERT_GE(ActionsProbe::samples.size(), 5u);
    EXPECT_EQ(ActionsProbe::samples.front(), 0u) << "nothing before the channel is claimed";
    EXPECT_EQ(ActionsProbe::samples.back(), c.actions) << "at the host step's flush";
    EXPECT_EQ(seams->control_actions(rt), 0u) << "the release clears them";
    finish(rt);
  }
}

// destroy while the runner runs: the runner finishes the session and the free follows it.
TEST_F(OV_ABI_SUITE(SessionRunner), DestroyDuringTheSessionFreesAfterTheRunner) {
  RenPyRuntime *rt = create_with_flags(0);
  recording_backend::script().on_end_main_loop = [this](RenPyRuntime *at) { api->destroy(at); };
  ASSERT_NO_FATAL_FAILURE(run_session(rt));
  EXPECT_EQ(seams->current_runtime(), rt) << "not freed inside the runner";
  fake_bridge::wait_for_worker_idle();
  for (int round = 0; round < 8 && seams->current_runtime() != nullptr; ++round) {
    fake_bridge::run_queued_main_tasks();
    fake_bridge::wait_for_worker_idle();
  }
  EXPECT_EQ(seams->current_runtime(), nullptr);
  EXPECT_EQ(bind_set(), OV_RENPY_STATUS_OK) << "the set was released with the runtime";
  ActionsProbe::target = nullptr;
}

}  // namespace

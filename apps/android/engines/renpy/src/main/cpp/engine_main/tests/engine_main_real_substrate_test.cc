// SDL_main on the tree's own cp312 substrate and module set, with the stand-in engine, through
// whole sessions.
#include <android/log.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "engine_main_support.h"
#include "ov_platform/log_capture.h"
#include "ov_renpy/runtime_codes.h"
#include "testing/bridge_testing.h"
#include "testing/game_session_fixture.h"
#include "testing/substrate_testing.h"

#ifdef OV_REAL_SUBSTRATE_DIRECTORY
#include OV_SUBSTRATE_SEAMS_INCLUDE

namespace {

using namespace engine_main_test;

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

bridge_test::GameSetup exitingGame() {
  bridge_test::GameSetup setup;
  setup.steps = {R"({"do": "startup"})", R"({"do": "exit", "code": 0})"};
  return setup;
}

// Sessions run on the fixture's one SDL thread: the interpreter belongs to the thread of the
// first session.
class EngineMainOnRealSubstrate : public testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    ov_renpy_bridge_testing_set_substrate_directory(OV_REAL_SUBSTRATE_DIRECTORY);
    bridge_test::useSubstrateDirectory(OV_REAL_SUBSTRATE_DIRECTORY);
    ov_platform_log_clear();
  }

  // The substrate's seams, loading the substrate the way the bridge does.
  const OVRenPySubstrateSeamsV1 &seams() {
    std::string error;
    auto substrate = ov_renpy_bridge_testing_load_substrate("cp312", error);
    if (substrate == nullptr) throw std::runtime_error(error);
    auto accessor =
        reinterpret_cast<OVRenPySubstrateSeamsAccessor>(dlsym(substrate->handle, OV_RENPY_SUBSTRATE_SEAMS_ACCESSOR));
    if (accessor == nullptr) throw std::runtime_error("no seams");
    return *accessor();
  }

  // A whole session of the stand-in engine that must finish.
  void playsToTheEnd() {
    bridge_test::GameSession next(exitingGame());
    EXPECT_EQ(next.play(), 0);
    EXPECT_EQ(next.snapshots().back().state, OV_RENPY_STATE_FINISHED) << next.snapshots().back().json;
    EXPECT_EQ(seams().current_runtime(), nullptr);
  }
};

TEST_F(EngineMainOnRealSubstrate, ASessionRunsTheEngineAndFreesTheRuntime) {
  bridge_test::GameSession session(exitingGame());
  EXPECT_EQ(session.play(), 0);
  EXPECT_TRUE(session.snapshots().back().firstFrame);
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "interpreter returned state=6 err=(none)"));
  EXPECT_EQ(seams().current_runtime(), nullptr);
  playsToTheEnd();
}

TEST_F(EngineMainOnRealSubstrate, AStopBeforeStartFinishesWithoutARunAndTheNextSessionPlays) {
  bridge_test::GameSession stopped(exitingGame());
  ASSERT_EQ(stopped.prepare(), "");
  ov_renpy_bridge_testing_current_session()->exitRequested.store(true);
  stopped.startSdlMain();
  EXPECT_EQ(stopped.joinSdlMain(), 0);
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "interpreter returned state=1 err=(none)"));
  EXPECT_EQ(seams().current_runtime(), nullptr);
  playsToTheEnd();
}

TEST_F(EngineMainOnRealSubstrate, ASetTheSubstrateDoesNotKnowCannotBeResolved) {
  bridge_test::GameSetup setup = exitingGame();
  setup.setId = "renpy-9.9.9-cp312-android";
  bridge_test::GameSession session(setup);
  EXPECT_EQ(session.play(), 1);
  EXPECT_TRUE(contains(session.snapshots().back().json, "\"error\":\"Native module set descriptor is unavailable.\""));
}

// A stop that reaches the runtime after start but before the runner has run: an engine task that
// Java queued before create runs ahead of the runner and moves the state from 2 to 4. The runner
// must still run, and the runtime's free after it, or the next session cannot bind.
TEST_F(EngineMainOnRealSubstrate, AStopAheadOfTheRunnerStillEndsTheSessionAndFreesTheRuntime) {
  bridge_test::GameSession session(exitingGame());
  ASSERT_EQ(session.prepare(), "");
  ov_renpy_bridge_testing_submit_to_engine([](const std::shared_ptr<ov_bridge::Session> &s) {
    EXPECT_EQ(s->api->state(s->runtime), static_cast<uint32_t>(OV_RENPY_STATE_STARTING));
    EXPECT_EQ(s->api->request_stop(s->runtime), OV_RENPY_STATUS_OK);
  });
  session.startSdlMain();
  EXPECT_EQ(session.joinSdlMain(), 0);
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "runtime->start status=0"));
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "interpreter returned state=6 err=(none)"));
  EXPECT_EQ(seams().current_runtime(), nullptr);

  ov_platform_log_clear();
  playsToTheEnd();
  EXPECT_TRUE(logged(ANDROID_LOG_INFO,
                     "bind_native_module_set(abi=cp312, set=renpy-8.5.4.26111201-cp312-android, modules=63) status=0"))
      << "the second session could not bind";
}

}  // namespace
#endif

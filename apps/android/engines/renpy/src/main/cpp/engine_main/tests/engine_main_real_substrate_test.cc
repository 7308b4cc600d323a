// SDL_main on the tree's own cp312 substrate and module set. Its session runner is replaced
// through the substrate's seams where a test needs to force an ordering.
#include <android/log.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "engine_main_support.h"
#include "ov_platform/log_capture.h"
#include "ov_renpy/runtime_codes.h"
#include "testing/bridge_testing.h"
#include "testing/substrate_testing.h"

#ifdef OV_REAL_SUBSTRATE_DIRECTORY
#include OV_SUBSTRATE_SEAMS_INCLUDE

namespace {

using namespace engine_main_test;

constexpr char kOwnSetId[] = "renpy-8.5.4.26111201-cp312-android";

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class EngineMainOnRealSubstrate : public testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    ov_renpy_bridge_testing_set_substrate_directory(OV_REAL_SUBSTRATE_DIRECTORY);
    ov_platform_log_clear();
  }
  std::shared_ptr<ov_bridge::Session> prepare() { return prepareWithRoots(dir_.path(), kOwnSetId); }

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
  bridge_test::TempDir dir_;
};

TEST_F(EngineMainOnRealSubstrate, TheRunnerOfThisBuildEndsTheSessionFailed) {
  auto session = prepare();
  EXPECT_EQ(runSdlMain(), 1);
  const std::string snapshot = snapshotJson();
  EXPECT_TRUE(contains(snapshot, "\"state\":5")) << snapshot;
  EXPECT_TRUE(contains(snapshot, "embedded CPython host creation failed")) << snapshot;
  EXPECT_TRUE(contains(snapshot, "\"completed\":true")) << snapshot;
  EXPECT_EQ(seams().current_runtime(), nullptr);
}

TEST_F(EngineMainOnRealSubstrate, AStopBeforeStartFinishesWithoutARunAndTheNextSessionBinds) {
  auto session = prepare();
  session->exitRequested.store(true);
  EXPECT_EQ(runSdlMain(), 0);
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "interpreter returned state=1 err=(none)"));
  EXPECT_EQ(seams().current_runtime(), nullptr);

  prepare();
  EXPECT_EQ(runSdlMain(), 1);
  EXPECT_TRUE(contains(snapshotJson(), "embedded CPython host creation failed"));
}

TEST_F(EngineMainOnRealSubstrate, ASetTheSubstrateDoesNotKnowCannotBeResolved) {
  auto session = prepareWithRoots(dir_.path(), "renpy-9.9.9-cp312-android");
  EXPECT_EQ(runSdlMain(), 1);
  EXPECT_TRUE(contains(snapshotJson(), "\"error\":\"Native module set descriptor is unavailable.\""));
}

// A stop that reaches the runtime after start but before the runner has run: an engine task that
// Java queued before create runs ahead of the runner and moves the state from 2 to 4. The runner
// must still run, and the runtime's free after it, or the next session cannot bind.
TEST_F(EngineMainOnRealSubstrate, AStopAheadOfTheRunnerStillEndsTheSessionAndFreesTheRuntime) {
  auto session = prepare();
  ov_renpy_bridge_testing_submit_to_engine([](const std::shared_ptr<ov_bridge::Session> &s) {
    EXPECT_EQ(s->api->state(s->runtime), static_cast<uint32_t>(OV_RENPY_STATE_STARTING));
    EXPECT_EQ(s->api->request_stop(s->runtime), OV_RENPY_STATUS_OK);
  });
  EXPECT_EQ(runSdlMain(), 0);
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "runtime->start status=0"));
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "interpreter returned state=6 err=(none)"));
  EXPECT_EQ(seams().current_runtime(), nullptr);

  prepare();
  EXPECT_EQ(runSdlMain(), 1);
  EXPECT_TRUE(logged(ANDROID_LOG_INFO,
                     "bind_native_module_set(abi=cp312, set=renpy-8.5.4.26111201-cp312-android, modules=63) status=0"))
      << "the second session could not bind";
  EXPECT_TRUE(contains(snapshotJson(), "embedded CPython host creation failed"));
}

}  // namespace
#endif

// The bridge's own exports of the runtime entry points: create loads the cp312 substrate and
// answers its create; start and destroy reach whichever substrate is bound, and answer their
// fixed values while none is.
#include "substrate/runtime_forwarders.h"

#include <gtest/gtest.h>

#include "ov_renpy/runtime_codes.h"
#include "substrate_fixtures.h"
#include "testing/substrate_testing.h"

namespace {

using substrate_test::fixtureCalls;
using substrate_test::loadVariant;

// Serves as a mark only: it is compared and passed on, never dereferenced here.
void *const kForeignRuntime = reinterpret_cast<void *>(0xf00d);

// Needs a process in which no substrate has been loaded, because a loaded one stays bound until
// the process ends.
TEST(RuntimeForwarders, WithoutASubstrateStartAnswers4AndDestroyDoesNothing) {
  ov_renpy_bridge_testing_set_substrate_directory(substrate_test::emptyDirectory());
  EXPECT_EQ(ov_renpy_runtime_v1_abi_version(), OV_RENPY_RUNTIME_ABI_VERSION);
  EXPECT_EQ(ov_renpy_runtime_v1_start(FIXTURE_RUNTIME_TOKEN), static_cast<uint32_t>(OV_RENPY_STATUS_WRONG_STATE));
  ov_renpy_runtime_v1_destroy(FIXTURE_RUNTIME_TOKEN);

  // Starts as a non-null mark because null would prove nothing: a substrate's create may clear the
  // handle when it refuses, while a create that fails in the forwarder must not write to it at
  // all.
  void *runtime = kForeignRuntime;
  EXPECT_EQ(ov_renpy_runtime_v1_create(nullptr, nullptr, &runtime), static_cast<uint32_t>(OV_RENPY_STATUS_FAILURE))
      << "no cp312 substrate can be loaded";
  EXPECT_EQ(runtime, kForeignRuntime) << "a create that never reached a substrate left the handle alone";
  // The failed create must not leave a half-bound substrate behind, so start gives the same answer
  // as before it.
  EXPECT_EQ(ov_renpy_runtime_v1_start(FIXTURE_RUNTIME_TOKEN), static_cast<uint32_t>(OV_RENPY_STATUS_WRONG_STATE));
}

// No load comes before the first create, so the forwarder itself has to find and bind cp312 in the
// directory set here.
TEST(RuntimeForwarders, CreateLoadsTheCp312SubstrateAndTheOthersReachIt) {
  ov_renpy_bridge_testing_set_substrate_directory(substrate_test::fixtureDirectory("valid"));
  OVRenPyRuntimeCreateParamsV1 params{};
  OVRenPyRuntimeHostCallbacksV1 callbacks{};
  void *runtime = nullptr;
  EXPECT_EQ(ov_renpy_runtime_v1_create(&params, &callbacks, &runtime), static_cast<uint32_t>(OV_RENPY_STATUS_OK));
  EXPECT_EQ(runtime, FIXTURE_RUNTIME_TOKEN);

  std::string error;
  // Returns the substrate that create has already cached. It is fetched just to reach the
  // fixture's record, and does not add to create_calls, which stays at 1.
  auto substrate = ov_renpy_bridge_testing_load_substrate("cp312", error);
  ASSERT_NE(substrate, nullptr) << error;
  // A reference into the loaded library, not a copy: the expectations below see the counts grow
  // with each forwarded call.
  FixtureSubstrateCalls &calls = fixtureCalls(*substrate);
  EXPECT_EQ(calls.create_calls, 1);
  EXPECT_EQ(calls.create_params, &params);
  EXPECT_EQ(calls.create_callbacks, &callbacks);

  // The substrate's answers pass through unchanged.
  EXPECT_EQ(ov_renpy_runtime_v1_create(&params, &callbacks, nullptr), static_cast<uint32_t>(OV_RENPY_STATUS_INVALID));
  // The null out pointer has to arrive as null. If the forwarder put a local variable in its
  // place, the substrate could not refuse the call itself.
  EXPECT_FALSE(calls.create_out_given);
  EXPECT_EQ(ov_renpy_runtime_v1_start(runtime), static_cast<uint32_t>(OV_RENPY_STATUS_OK));
  EXPECT_EQ(calls.start_runtime, FIXTURE_RUNTIME_TOKEN);
  // A status that is the fixture's own shows that the forwarder does not map answers to its own
  // codes. This second start also brings start_calls to 2, so a refused call is counted as well.
  EXPECT_EQ(ov_renpy_runtime_v1_start(kForeignRuntime), static_cast<uint32_t>(FIXTURE_START_FOREIGN_STATUS));
  EXPECT_EQ(calls.start_calls, 2);
  ov_renpy_runtime_v1_destroy(runtime);
  EXPECT_EQ(calls.destroy_calls, 1);
  EXPECT_EQ(calls.destroy_runtime, FIXTURE_RUNTIME_TOKEN);
}

// create always asks for cp312, so a process bound to cp39 fails in the loader. The zero
// create_calls shows that the call is not handed to the cp39 substrate instead, and the last check
// that no cp312 library stays loaded beside it.
TEST(RuntimeForwarders, CreateAnswers6InAProcessBoundToAnotherAbi) {
  auto bound = loadVariant("valid", "cp39");
  ASSERT_NE(bound.substrate, nullptr) << bound.error;
  FixtureSubstrateCalls &calls = fixtureCalls(*bound.substrate);

  void *runtime = nullptr;
  EXPECT_EQ(ov_renpy_runtime_v1_create(nullptr, nullptr, &runtime), static_cast<uint32_t>(OV_RENPY_STATUS_FAILURE));
  EXPECT_EQ(calls.create_calls, 0);
  EXPECT_FALSE(substrate_test::variantIsLoaded("valid", "cp312"));

  // start and destroy reach the bound substrate whatever its ABI.
  EXPECT_EQ(ov_renpy_runtime_v1_start(FIXTURE_RUNTIME_TOKEN), static_cast<uint32_t>(OV_RENPY_STATUS_OK));
  ov_renpy_runtime_v1_destroy(FIXTURE_RUNTIME_TOKEN);
  EXPECT_EQ(calls.start_calls, 1);
  EXPECT_EQ(calls.destroy_calls, 1);
}

}  // namespace

// The cp312 substrate built in this tree, loaded and checked by the bridge in a process where the
// bridge's own runtime exports are in the global scope: the substrate's table must reach its own
// entries, not the bridge's forwarders of the same names.
#include <gtest/gtest.h>

#include <string>

#include "ov_renpy/runtime_codes.h"
#include "substrate/runtime_forwarders.h"
#include "testing/substrate_testing.h"

namespace {

TEST(RealSubstrate, Cp312LoadsValidatesAndAnswersThroughTheForwarders) {
  ov_renpy_bridge_testing_set_substrate_directory(OV_REAL_SUBSTRATE_DIRECTORY);
  std::string error;
  auto substrate = ov_renpy_bridge_testing_load_substrate("cp312", error);
  ASSERT_NE(substrate, nullptr) << error;
  ASSERT_NE(substrate->descriptor, nullptr);
  EXPECT_STREQ(substrate->descriptor->substrate_id, "renpy-substrate-cp312-android");
  EXPECT_STREQ(substrate->descriptor->abi, "cp312");
  EXPECT_NE(substrate->initRecord.native_module_set, nullptr);

  // Off the engine thread the substrate's create refuses with 7 and leaves the handle null; its
  // start refuses a null runtime with 1; destroy of null returns. None of them may come back
  // into the bridge's exports.
  void *runtime = &error;
  OVRenPyRuntimeCreateParamsV1 params{};
  EXPECT_EQ(ov_renpy_runtime_v1_create(&params, nullptr, &runtime),
            static_cast<uint32_t>(OV_RENPY_STATUS_NOT_MAIN_THREAD));
  EXPECT_EQ(runtime, nullptr);
  EXPECT_EQ(ov_renpy_runtime_v1_start(nullptr), static_cast<uint32_t>(OV_RENPY_STATUS_INVALID));
  ov_renpy_runtime_v1_destroy(nullptr);
}

}  // namespace

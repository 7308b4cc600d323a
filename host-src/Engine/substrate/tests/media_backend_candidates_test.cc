// The build's own candidate list: the built-in SDL 2 backend (and in the Python 2.7 substrate the
// SDL 1.2 one) is chosen by its token, and the init record hands out its keyboard reset.
#include <gtest/gtest.h>

#include <string>

#include "fake_host_bridge.h"
#include "fake_module_set.h"
#include "substrate_test_support.h"

namespace {

#define CANDIDATES_SUITE OV_ABI_SUITE(BuiltInMediaBackends)
class CANDIDATES_SUITE : public RuntimeTest {
 protected:
  int create_with_tokens(const char *const *tokens, uint64_t count, RenPyRuntime **out) {
    // The set is bound by the fixture, or was released by a failed create before.
    api->unbind_native_module_set(&fake_module_set::record(OV_TEST_ABI));
    fake_module_set::set_requirements(tokens, count);
    EXPECT_EQ(bind_set(), OV_RENPY_STATUS_OK);
    seams->set_media_backends(nullptr, 0);
    OVRenPyRuntimeCreateParamsV1 p = params();
    return api->create(&p, nullptr, out);
  }
};

TEST_F(CANDIDATES_SUITE, Sdl2TokenSelectsTheBuiltInBackend) {
  static const char *const tokens[] = {"live2d-cubism-5", "media-backend-sdl2"};
  RenPyRuntime *rt = nullptr;
  ASSERT_EQ(create_with_tokens(tokens, 2, &rt), OV_RENPY_STATUS_OK);
  EXPECT_EQ(api->input_capabilities(rt), 3u);
  destroy_and_free(rt);
}

TEST_F(CANDIDATES_SUITE, BackendsThisBuildLacksAreRefused) {
  static const char *const sdl1[] = {"live2d-cubism-5", "media-backend-sdl1"};
  static const char *const test_backend[] = {"media-backend-test"};
  RenPyRuntime *rt = nullptr;
  if (std::string(OV_TEST_ABI) == "cp27") {
    // Only the Python 2.7 substrate carries the SDL 1.2 backend, bound to the layer it was built with.
    ASSERT_EQ(create_with_tokens(sdl1, 2, &rt), OV_RENPY_STATUS_OK);
    EXPECT_EQ(api->input_capabilities(rt), 1u);
    destroy_and_free(rt);
    rt = nullptr;
  } else {
    EXPECT_EQ(create_with_tokens(sdl1, 2, &rt), OV_RENPY_STATUS_UNSUPPORTED);
  }
  EXPECT_EQ(create_with_tokens(test_backend, 1, &rt), OV_RENPY_STATUS_UNSUPPORTED);
  EXPECT_EQ(rt, nullptr);
}

TEST_F(CANDIDATES_SUITE, InitRecordCarriesTheKeyboardReset) {
  OVRenPyAndroidHostBridgeV1 bridge = fake_bridge::full_table();
  OVRenPyAndroidSubstrateInitRecordV1 record{};
  ASSERT_EQ(lib.init(&bridge, &record), 0);
  ASSERT_NE(record.reset_keyboard_state, nullptr);
  record.reset_keyboard_state();  // pushes nothing and needs no SDL
}

}  // namespace

// The build's own candidate list: the built-in SDL 2 backend (and in the Python 2.7 substrate the
// SDL 1.2 one) is chosen by its token, as is the SDL 3 host's where the substrate links it, and
// the init record hands out its keyboard reset.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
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

// The SDL 3 host's backend is offered by the substrate that links the host, cp312, and nowhere else;
// it reads the SDL 3 build's version first.
TEST_F(CANDIDATES_SUITE, Sdl3TokenSelectsTheHostsBackendWhereItIsLinked) {
  static const char *const tokens[] = {"media-backend-sdl3"};
  RenPyRuntime *rt = nullptr;
  void *host = dlopen("libvn_android_sdl3_host.so", RTLD_NOW | RTLD_NOLOAD);
  if (std::strcmp(OV_TEST_ABI, "cp312") != 0) {
    EXPECT_EQ(host, nullptr) << "only cp312 links the SDL 3 host";
    EXPECT_EQ(create_with_tokens(tokens, 1, &rt), OV_RENPY_STATUS_UNSUPPORTED);
    return;
  }
  ASSERT_NE(host, nullptr) << "the cp312 substrate brings the SDL 3 host in";
  using Bind = const void *(*)(const OVRenPyAndroidHostBridgeV1 *);
  auto bind = reinterpret_cast<Bind>(dlsym(host, "OVRenPySDL3AndroidBind"));
  ASSERT_NE(bind, nullptr);
  const OVRenPyAndroidHostBridgeV1 bridge = fake_bridge::full_table();
  ASSERT_NE(bind(&bridge), nullptr);
  ASSERT_EQ(create_with_tokens(tokens, 1, &rt), OV_RENPY_STATUS_OK);
  EXPECT_EQ(api->input_capabilities(rt), 3u);
  destroy_and_free(rt);

  using SetVersion = void (*)(int);
  void *sdl3 = dlopen("libSDL3.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(sdl3, nullptr);
  auto set_version = reinterpret_cast<SetVersion>(dlsym(sdl3, "ov_sdl3_set_version"));
  ASSERT_NE(set_version, nullptr);
  set_version(3004013);
  EXPECT_EQ(create_with_tokens(tokens, 1, &rt), OV_RENPY_STATUS_MEDIA_VERSION);
  EXPECT_EQ(rt, nullptr);
  dlclose(sdl3);
  dlclose(host);
}

TEST_F(CANDIDATES_SUITE, InitRecordCarriesTheKeyboardReset) {
  OVRenPyAndroidHostBridgeV1 bridge = fake_bridge::full_table();
  OVRenPyAndroidSubstrateInitRecordV1 record{};
  ASSERT_EQ(lib.init(&bridge, &record), 0);
  ASSERT_NE(record.reset_keyboard_state, nullptr);
  record.reset_keyboard_state();  // pushes nothing and needs no SDL
}

}  // namespace

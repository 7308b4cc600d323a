// What each set of this system must describe, per ABI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ov_renpy/native_module_set.h"

// Two layers, because arguments next to ## are not expanded. With the tag cp39,
// OV_ABI_SUITE(Live2DBinding) gives Live2DBinding_cp39; pasted directly it would end in
// OV_TEST_ABI_TAG.
#define OV_PASTE_(a, b) a##_##b
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define OV_ABI_SUITE(name) OV_PASTE(name, OV_TEST_ABI_TAG)
// Two layers again, so that the tag's value is quoted and not its name.
#define OV_STRINGIFY_(x) #x
#define OV_STRINGIFY(x) OV_STRINGIFY_(x)

extern "C" const OVRenPyNativeModuleSetV1 *OV_TEST_LOOKUP(const char *set_id);

// Holds what a lookup should report, not the table row: where the cp312 table has a NULL profile,
// the base's profile is expected here.
struct ExpectedAlias {
  const char *set_id, *engine_release, *engine_profile;
};

struct ExpectedSet {
  const char *abi;
  uint32_t initializer_abi;
  const char *engine_profile, *engine_release, *set_id;
  std::vector<const char *> requirements;
  uint64_t module_count;
  const char *first_module, *last_module;
  const char *key_prefix, *init_prefix, *identifier_prefix;
  std::vector<ExpectedAlias> aliases;
  const char *foreign_set_id; // another set's identifier, which this lookup must not answer
};

// The records are built once and live until the process ends, so callers may keep the reference.
inline const ExpectedSet &expected_set() {
  static const ExpectedSet cp312 = {
      "cp312", 2, "renpy-8.5.4-sdl2", "8.5.4.26111201", "renpy-8.5.4.26111201-cp312-android",
      {"assimp-gltf", "live2d-cubism-5", "media-backend-sdl2"}, 63, "_renpy", "renpy.uguu.uguu",
      "renpy-8.5.4-android-cp312-", "PyInit_", "renpy-native-module-set-cp312-",
      {{"renpy-8.5.4.26081701-cp312-android", "8.5.4.26081701", "renpy-8.5.4-sdl2"},
       {"renpy-8.5.4.26082401-cp312-android", "8.5.4.26082401", "renpy-8.5.4-sdl2"},
       {"renpy-8.5.4.26082403-cp312-android", "8.5.4.26082403", "renpy-8.5.4-sdl2"},
       {"renpy-8.5.4.26091301-cp312-android", "8.5.4.26091301", "renpy-8.5.4-sdl2"},
       {"renpy-8.5.4.26100202-cp312-android", "8.5.4.26100202", "renpy-8.5.4-sdl2"}},
      "renpy-8.3.7.25031702-cp39-android"};
  static const ExpectedSet cp39 = {
      "cp39", 2, "renpy-8.3.7-sdl2", "8.3.7.25031702", "renpy-8.3.7.25031702-cp39-android",
      {"live2d-cubism-5", "media-backend-sdl2"}, 68, "_renpy", "renpy.uguu.uguu",
      "renpy-8.3.7-android-cp39-", "PyInit_", "renpy-native-module-set-cp39-",
      {{"renpy-8.3.8.25042301-cp39-android", "8.3.8.25042301", "renpy-8.3.8-sdl2"},
       {"renpy-8.3.8.25051901-cp39-android", "8.3.8.25051901", "renpy-8.3.8-sdl2"}},
      "renpy-8.5.4.26111201-cp312-android"};
  // The one set with initialiser ABI 1, the init prefix and no aliases. Its foreign identifier is
  // an alias of the cp39 set, so alias names are covered by that check as well.
  static const ExpectedSet cp27 = {
      "cp27", 1, "renpy-7.8.7-sdl2", "7.8.7.25031702", "renpy-7.8.7.25031702-cp27-android",
      {"live2d-cubism-5", "media-backend-sdl2"}, 68, "_renpy", "renpy.uguu.uguu",
      "renpy-7.8.7-android-cp27-", "init", "renpy-native-module-set-cp27-", {},
      "renpy-8.3.8.25042301-cp39-android"};
  const std::string abi = OV_STRINGIFY(OV_TEST_ABI_TAG);
  // Any tag other than cp312 and cp39 gets the cp27 record, so a new ABI needs its own branch
  // here.
  return abi == "cp312" ? cp312 : abi == "cp39" ? cp39 : cp27;
}

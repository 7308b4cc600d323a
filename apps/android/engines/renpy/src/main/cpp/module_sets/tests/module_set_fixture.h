// A valid cp312 descriptor the validator tests break one field of, and reading the stand-in
// providers' state.
#ifndef OV_BRIDGE_MODULE_SET_FIXTURE_H
#define OV_BRIDGE_MODULE_SET_FIXTURE_H

#include <dlfcn.h>

#include <string>

#include "ov_renpy/native_module_set.h"

namespace module_sets_test {

// The validator only compares hooks with null, so one function can serve as all three.
inline int acceptingHook(const OVRenPyNativeModuleSetV1 *) { return 0; }
inline void noInit() {}

inline const OVRenPyNativeModuleBindingV1 kModules[2] = {
    {32, 0, "renpy.a", "PyInit_renpy_a", noInit},
    {32, 1, "renpy.b", "PyInit_renpy_b", noInit},
};
// validSet counts two of these rows. The third backs the validator row that raises the keyed count
// to 3, one more than the two modules.
inline const OVRenPyNativeKeyedModuleBindingV1 kKeyed[3] = {
    {40, 0, "renpy.a", "k-a", "PyInit_renpy_a", noInit},
    {40, 1, "renpy.b", "k-b", "PyInit_renpy_b", noInit},
    {40, 1, "renpy.b", "k-b", "PyInit_renpy_b", noInit},
};
inline const char *const kRequirements[] = {"media-backend-sdl2"};

// Four runs of sixteen lower-case hex digits make the 64 characters of a SHA-256 digest.
constexpr const char kDigest[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

inline OVRenPyNativeModuleSetV1 validSet(const char *abi = "cp312") {
  // The record holds bare character pointers, so the composed texts must outlive this call. Each
  // call rewrites both strings, so finish with one ABI's set before asking for another's.
  static std::string union_id, substrate_id;
  union_id = std::string("renpy-native-union-") + abi + "-android";
  substrate_id = std::string("renpy-substrate-") + abi + "-android";
  OVRenPyNativeModuleSetV1 set{};
  set.magic = OV_RENPY_NATIVE_MODULE_SET_MAGIC;
  set.version = OV_RENPY_NATIVE_MODULE_SET_VERSION;
  set.size = OV_RENPY_NATIVE_MODULE_SET_SIZE;
  // The same choice as in the validator's header check, so that a set for "cp27" is valid as well.
  set.initializer_abi = std::string(abi) == "cp27" ? OV_RENPY_INITIALIZER_PY2 : OV_RENPY_INITIALIZER_PY3;
  set.union_id = union_id.c_str();
  set.substrate_id = substrate_id.c_str();
  set.abi = abi;
  set.engine_profile = "renpy-test";
  set.engine_release = "9.0.0";
  // Stays a cp312 identifier for every ABI, which the validator accepts because it does not look
  // at this field.
  set.set_id = "renpy-9.0.0-cp312-android";
  set.digests[0] = set.digests[1] = set.digests[2] = kDigest;
  set.requirements = kRequirements;
  set.requirement_count = 1;
  set.modules = kModules;
  set.module_count = 2;
  set.keyed_modules = kKeyed;
  set.keyed_module_count = 2;
  set.bind = set.unbind = set.teardown = acceptingHook;
  return set;
}

inline std::string providerPath(const std::string &fileName) {
  return std::string(OV_CATALOG_FIXTURE_DIRECTORY) + "/" + fileName;
}

inline bool providerIsLoaded(const std::string &fileName) {
  // RTLD_NOLOAD yields a handle only for a library that is already loaded, so asking never loads
  // it. A handle that is returned adds a reference, which dlclose must give back or the library
  // could not be unloaded later.
  void *handle = dlopen(providerPath(fileName).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// The lookups a provider has answered; -1 when it is not loaded.
inline int providerLookups(const std::string &fileName) {
  void *handle = dlopen(providerPath(fileName).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return -1;
  auto lookups = reinterpret_cast<int (*)()>(dlsym(handle, "ov_fixture_provider_lookups"));
  // A loaded provider without the counter function also gives -1. The count is read before
  // dlclose, while the handle still keeps the code mapped.
  const int answer = lookups != nullptr ? lookups() : -1;
  dlclose(handle);
  return answer;
}

}  // namespace module_sets_test

#endif

/*
 * Supplies one process-wide native module set record, assembled from static strings and tables so
 * that its pointers stay valid. Callers get a mutable reference to the same object each time, so
 * an edit made by one caller is seen by the next. The bind and unbind hooks count into the shared
 * Hooks object and answer from it, so a test sets its answers there before it binds.
 */
#include "fake_module_set.h"

#include <string>

namespace fake_module_set {
namespace {

const char *const default_requirements[] = {"live2d-cubism-5", "media-backend-test"};
const char *const digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

void module_init() {}

const OVRenPyNativeModuleBindingV1 modules[] = {{32, 0, "_renpy", "PyInit__renpy", module_init}};
const OVRenPyNativeKeyedModuleBindingV1 keyed[] = {
    {40, 0, "_renpy", "renpy-0.0.0-android-test-PyInit__renpy", "PyInit__renpy", module_init}};

int bind_hook(const OVRenPyNativeModuleSetV1 *) {
  ++hooks().bind_calls;
  return hooks().bind;
}
int unbind_hook(const OVRenPyNativeModuleSetV1 *) {
  ++hooks().unbind_calls;
  return hooks().unbind;
}
int teardown_hook(const OVRenPyNativeModuleSetV1 *) { return 0; }

}  // namespace

Hooks &hooks() {
  static Hooks h;
  return h;
}

// Only the first call uses abi: "cp312" yields "renpy-native-union-cp312-android", and later calls
// return the record as it stands. The strings are static because the record keeps their c_str
// pointers.
OVRenPyNativeModuleSetV1 &record(const char *abi) {
  static std::string union_id, substrate_id, abi_text;
  static OVRenPyNativeModuleSetV1 set;
  static bool built = false;
  if (!built) {
    union_id = std::string("renpy-native-union-") + abi + "-android";
    substrate_id = std::string("renpy-substrate-") + abi + "-android";
    abi_text = abi;
    set = OVRenPyNativeModuleSetV1{};
    set.magic = OV_RENPY_NATIVE_MODULE_SET_MAGIC;
    set.version = OV_RENPY_NATIVE_MODULE_SET_VERSION;
    set.size = OV_RENPY_NATIVE_MODULE_SET_SIZE;
    set.initializer_abi = std::string(abi) == "cp27" ? OV_RENPY_INITIALIZER_PY2 : OV_RENPY_INITIALIZER_PY3;
    set.union_id = union_id.c_str();
    set.substrate_id = substrate_id.c_str();
    set.abi = abi_text.c_str();
    set.engine_profile = "renpy-0.0.0-sdl2";
    set.engine_release = "0.0.0.1";
    set.set_id = "renpy-0.0.0.1-test-android";
    set.digests[0] = set.digests[1] = set.digests[2] = digest;
    set.requirements = default_requirements;
    set.requirement_count = 2;
    set.modules = modules;
    set.module_count = 1;
    set.keyed_modules = keyed;
    set.keyed_module_count = 1;
    set.bind = bind_hook;
    set.unbind = unbind_hook;
    set.teardown = teardown_hook;
    built = true;
  }
  return set;
}

void set_requirements(const char *const *tokens, uint64_t count) {
  // The empty abi is ignored only once the record is built, so a call with the real one must come
  // first.
  OVRenPyNativeModuleSetV1 &set = record("");
  set.requirements = tokens;
  set.requirement_count = count;
}

}  // namespace fake_module_set

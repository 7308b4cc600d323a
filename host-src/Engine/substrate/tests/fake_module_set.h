// A native module set for this substrate's ABI whose hooks count their calls and answer what the
// test set. Its requirement tokens name the fake media backend unless the test changes them.
#pragma once

#include <atomic>

#include "ov_renpy/native_module_set.h"

namespace fake_module_set {

struct Hooks {
  int bind = 0;
  int unbind = 0;
  std::atomic<int> bind_calls{0}, unbind_calls{0};
};

Hooks &hooks();

// The set (static storage). abi selects its identity ("cp312", "cp39").
OVRenPyNativeModuleSetV1 &record(const char *abi);
// Replaces its requirement tokens (the array must outlive the test).
void set_requirements(const char *const *tokens, uint64_t count);

}  // namespace fake_module_set

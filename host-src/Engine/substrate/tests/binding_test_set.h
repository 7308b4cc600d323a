// A module set for this substrate's ABI built from copies the test may edit, whose hooks answer
// what the test sets and count their calls, and whose modules are real CPython initialisers:
//   "alpha"   single-phase module
//   "beta"    multi-phase, with per-module state, its execution succeeds
//   "delta"   its initialiser raises ValueError("delta refuses")
//   "epsilon" its initialiser answers an int
//   "gamma"   multi-phase without state, its execution fails while gamma_exec_fails is set
#pragma once

#include <string>
#include <vector>

#include "ov_renpy/native_module_set.h"

struct BindingTestSet {
  BindingTestSet();
  BindingTestSet(const BindingTestSet &) = delete;

  OVRenPyNativeModuleSetV1 record;
  std::vector<std::string> keys;
  std::vector<const char *> requirements;
  std::vector<OVRenPyNativeModuleBindingV1> modules;
  std::vector<OVRenPyNativeKeyedModuleBindingV1> keyed;

  // Points the record at this object's (possibly edited) tables.
  void attach();
};

struct BindingTestHooks {
  int bind = 0, unbind = 0, teardown = 0;
  int bind_calls = 0, unbind_calls = 0, teardown_calls = 0;
};
BindingTestHooks &binding_test_hooks();

struct ModuleInitCalls {
  int alpha = 0, beta = 0, gamma = 0, gamma_execs = 0, delta = 0, epsilon = 0;
  bool gamma_exec_fails = true;
};
ModuleInitCalls &module_init_calls();

extern const char *const kTestDigest;

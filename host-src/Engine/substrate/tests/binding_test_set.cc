/*
 * Builds a complete native module set whose modules and hooks behave in known ways, so binding
 * code can be run through success and failure. The constructor fills the tables from one list of
 * five modules and points the record at them; attach renews those pointers after an edit.
 * Initialisers and hooks count each call in process-wide objects, and the hooks answer with values
 * read from there. Those counts and answers outlive any single set, so they carry over to the next
 * one unless the test resets them.
 */
#include "binding_test_set.h"

#include <Python.h>

// Two steps are needed because # does not expand its argument: with OV_TEST_ABI_TAG defined as
// cp312, OV_STR gives "cp312", while OV_STR_ alone would give "OV_TEST_ABI_TAG".
#define OV_STR_(x) #x
#define OV_STR(x) OV_STR_(x)

const char *const kTestDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Created on first use and returned by reference, so a test's changes are what the hooks read on
// their next call.
BindingTestHooks &binding_test_hooks() {
  static BindingTestHooks hooks;
  return hooks;
}

ModuleInitCalls &module_init_calls() {
  static ModuleInitCalls calls;
  return calls;
}

namespace {

// The state size of -1 tells CPython that the module keeps global state and does not support
// sub-interpreters.
PyModuleDef alpha_def = {PyModuleDef_HEAD_INIT, "alpha", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};
PyObject *init_alpha() {
  ++module_init_calls().alpha;
  return PyModule_Create(&alpha_def);
}

// Runs when the import machinery executes the module, not when init_beta is called; the attribute
// "answer" therefore shows that the second phase took place.
int beta_exec(PyObject *module) { return PyModule_AddIntConstant(module, "answer", 42); }
PyModuleDef_Slot beta_slots[] = {{Py_mod_exec, reinterpret_cast<void *>(beta_exec)}, {0, nullptr}};
PyModuleDef beta_def = {PyModuleDef_HEAD_INIT, "beta", nullptr, sizeof(int), nullptr, beta_slots, nullptr, nullptr, nullptr};
// Multi-phase form: the result is the definition itself, from which the caller still has to create
// and execute a module.
PyObject *init_beta() {
  ++module_init_calls().beta;
  return PyModuleDef_Init(&beta_def);
}

// Counted before the failure check, so failed executions are included. The flag starts out true,
// so execution raises OSError until a test clears it; the -1 must go with a set exception.
int gamma_exec(PyObject *module) {
  ++module_init_calls().gamma_execs;
  if (module_init_calls().gamma_exec_fails) {
    PyErr_SetString(PyExc_OSError, "gamma cannot start");
    return -1;
  }
  return PyModule_AddIntConstant(module, "ready", 1);
}
PyModuleDef_Slot gamma_slots[] = {{Py_mod_exec, reinterpret_cast<void *>(gamma_exec)}, {0, nullptr}};
PyModuleDef gamma_def = {PyModuleDef_HEAD_INIT, "gamma", nullptr, 0, nullptr, gamma_slots, nullptr, nullptr, nullptr};
PyObject *init_gamma() {
  ++module_init_calls().gamma;
  return PyModuleDef_Init(&gamma_def);
}

// Follows the CPython rule for a failed initialiser: null is returned with an exception set.
PyObject *init_delta() {
  ++module_init_calls().delta;
  PyErr_SetString(PyExc_ValueError, "delta refuses");
  return nullptr;
}

// Returns a valid new reference with no exception set, but the object is neither a module nor a
// module definition, so a caller has to check the type as well as null.
PyObject *init_epsilon() {
  ++module_init_calls().epsilon;
  return PyLong_FromLong(5);
}

// Counts first, then answers with the value the test chose; the set passed in is ignored. The
// other two hooks work the same way.
int bind_hook(const OVRenPyNativeModuleSetV1 *) {
  ++binding_test_hooks().bind_calls;
  return binding_test_hooks().bind;
}
int unbind_hook(const OVRenPyNativeModuleSetV1 *) {
  ++binding_test_hooks().unbind_calls;
  return binding_test_hooks().unbind;
}
int teardown_hook(const OVRenPyNativeModuleSetV1 *) {
  ++binding_test_hooks().teardown_calls;
  return binding_test_hooks().teardown;
}

using AnyInit = void (*)(void);

}  // namespace

// The record stores raw character pointers, so the texts built from the ABI tag are static and
// outlive the constructor. The tables belong to this object, which is why it cannot be copied: a
// copied record would still point into the source's vectors.
BindingTestSet::BindingTestSet() {
  const std::string abi = OV_STR(OV_TEST_ABI_TAG);
  static const std::string union_id = "renpy-native-union-" + abi + "-android";
  static const std::string substrate_id = "renpy-substrate-" + abi + "-android";
  static const std::string abi_text = abi;
  requirements = {"live2d-cubism-5", "media-backend-test"};
  struct Module {
    const char *name, *symbol;
    AnyInit init;
  } list[] = {{"alpha", "PyInit_alpha", reinterpret_cast<AnyInit>(init_alpha)},
              {"beta", "PyInit_beta", reinterpret_cast<AnyInit>(init_beta)},
              {"delta", "PyInit_delta", reinterpret_cast<AnyInit>(init_delta)},
              {"epsilon", "PyInit_epsilon", reinterpret_cast<AnyInit>(init_epsilon)},
              {"gamma", "PyInit_gamma", reinterpret_cast<AnyInit>(init_gamma)}};
  // All keys are added before any c_str() is taken below, since growing the vector could move the
  // strings and leave the keyed table with dangling pointers.
  for (const Module &m : list) keys.push_back(std::string("renpy-0.0.0-android-test-") + m.symbol);
  // Both tables get the same index for the same module, from alpha at 0 to gamma at 4.
  for (uint32_t i = 0; i < sizeof list / sizeof list[0]; ++i) {
    modules.push_back({32, i, list[i].name, list[i].symbol, list[i].init});
    keyed.push_back({40, i, list[i].name, keys[i].c_str(), list[i].symbol, list[i].init});
  }
  // Value-initialisation zeroes every field first, so whatever is not assigned below stays zero or
  // null.
  record = OVRenPyNativeModuleSetV1{};
  record.magic = OV_RENPY_NATIVE_MODULE_SET_MAGIC;
  record.version = OV_RENPY_NATIVE_MODULE_SET_VERSION;
  record.size = OV_RENPY_NATIVE_MODULE_SET_SIZE;
  record.initializer_abi = OV_RENPY_INITIALIZER_PY3;
  record.union_id = union_id.c_str();
  record.substrate_id = substrate_id.c_str();
  record.abi = abi_text.c_str();
  record.engine_profile = "renpy-0.0.0-sdl2";
  record.engine_release = "0.0.0.1";
  record.set_id = "renpy-0.0.0.1-test-android";
  record.digests[0] = record.digests[1] = record.digests[2] = kTestDigest;
  record.bind = bind_hook;
  record.unbind = unbind_hook;
  record.teardown = teardown_hook;
  attach();
}

// Call this again after adding or removing entries: the vector may have moved, and the counts are
// copies. For example, after one pop_back on modules, module_count still says 5 until attach sets
// it to 4. It does not refresh the key pointers inside keyed, so a changed key string needs its
// entry updated too.
void BindingTestSet::attach() {
  record.requirements = requirements.data();
  record.requirement_count = requirements.size();
  record.modules = modules.data();
  record.module_count = modules.size();
  record.keyed_modules = keyed.data();
  record.keyed_module_count = keyed.size();
}

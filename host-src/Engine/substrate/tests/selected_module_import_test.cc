// The three import functions of the native control module, in a real interpreter started after
// the set's table was registered, as a session does.
#include <Python.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "binding_test_set.h"
#include "module_set_binding.h"
#include "selected_module_import.h"

namespace {

// The two-step paste lets the arguments expand before ## joins them. With a single step the suite
// would carry the literal text OV_TEST_ABI_TAG in its name instead of that macro's value.
#define OV_PASTE_(a, b) a##_##b
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define IMPORT_SUITE OV_PASTE(SelectedModuleImport, OV_TEST_ABI_TAG)

// Puts a bound, claimed set and a running interpreter behind each test, and wraps the three import
// functions so that a test calls them with plain C++ arguments. The wrappers pass a null self and
// a real argument tuple, as Python would. A returned object belongs to the test; a null return
// leaves an exception pending, which take_error must collect before the next call.
class IMPORT_SUITE : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bind_selected_module_set(&set.record), 0);
    ASSERT_EQ(claim_selected_module_set(&claimed), 0);
    // Built-in modules can only be added to the interpreter's table before it starts, so this has
    // to come before Py_InitializeEx. The 0 there leaves the process's signal handlers alone.
    ASSERT_EQ(register_selected_module_inittab(), 0);
    Py_InitializeEx(0);
  }

  // name and an optional import spec made by importlib for it.
  PyObject *initialize(const char *name, bool with_spec = true) {
    // "N" hands the new spec's reference to the tuple, so releasing the tuple also releases the
    // spec unless the callee kept it.
    PyObject *args = with_spec ? Py_BuildValue("(sN)", name, spec_for(name)) : Py_BuildValue("(s)", name);
    PyObject *result = selected_native_module_initialize(nullptr, args);
    Py_DECREF(args);
    return result;
  }
  PyObject *exec(PyObject *module) {
    // "O" takes a reference of its own, so the caller still owns the module after the call.
    PyObject *args = Py_BuildValue("(O)", module);
    PyObject *result = selected_native_module_exec(nullptr, args);
    Py_DECREF(args);
    return result;
  }
  PyObject *available(const char *name) {
    PyObject *args = Py_BuildValue("(s)", name);
    PyObject *result = selected_native_module_available(nullptr, args);
    Py_DECREF(args);
    return result;
  }
  static PyObject *spec_for(const char *name) {
    PyObject *machinery = PyImport_ImportModule("importlib.machinery");
    EXPECT_NE(machinery, nullptr);
    // The loader is None: the spec carries the name but cannot load anything itself.
    PyObject *spec = PyObject_CallMethod(machinery, "ModuleSpec", "(sO)", name, Py_None);
    Py_DECREF(machinery);
    return spec;
  }
  // The pending error as "Type: text", cleared; "" when none.
  static std::string take_error() {
    if (!PyErr_Occurred()) return "";
    PyObject *type, *value, *traceback;
    // Fetching clears the error indicator and passes three references to this function.
    // Normalizing then makes value a real exception instance, so that its str() is the message.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject *text = PyObject_Str(value);
    // The UTF-8 buffer belongs to text, so it is copied into result before text is released.
    std::string result = std::string(reinterpret_cast<PyTypeObject *>(type)->tp_name) + ": " + PyUnicode_AsUTF8(text);
    Py_XDECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return result;
  }

  BindingTestSet set;
  const OVRenPyNativeModuleSetV1 *claimed = nullptr;
};

TEST_F(IMPORT_SUITE, SinglePhaseModuleIsCreatedOnce) {
  // A single-phase module needs no spec. The second call passes one and still gets the same
  // object, with the initializer's count staying at 1.
  PyObject *first = initialize("alpha", false);
  ASSERT_NE(first, nullptr) << take_error();
  EXPECT_TRUE(PyModule_Check(first));
  PyObject *second = initialize("alpha");
  EXPECT_EQ(second, first);
  EXPECT_EQ(module_init_calls().alpha, 1);
  Py_XDECREF(second);
  Py_DECREF(first);
}

TEST_F(IMPORT_SUITE, MultiPhaseModuleIsCreatedFromItsSpecAndExecutedOnlyOnce) {
  PyObject *without_spec = initialize("beta", false);
  EXPECT_EQ(without_spec, nullptr);
  EXPECT_EQ(take_error(), "ImportError: selected multi-phase native module requires an import spec: beta");
  PyObject *module = initialize("beta");
  ASSERT_NE(module, nullptr) << take_error();
  EXPECT_FALSE(PyObject_HasAttrString(module, "answer")) << "executed on creation";
  PyObject *none = exec(module);
  ASSERT_EQ(none, Py_None) << take_error();
  Py_DECREF(none);
  PyObject *answer = PyObject_GetAttrString(module, "answer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(PyLong_AsLong(answer), 42);
  Py_DECREF(answer);
  // It has its state now: a second execution does nothing, and the cached module comes back.
  ASSERT_EQ(PyObject_DelAttrString(module, "answer"), 0);
  none = exec(module);
  Py_XDECREF(none);
  EXPECT_FALSE(PyObject_HasAttrString(module, "answer")) << "executed twice";
  PyObject *again = initialize("beta");
  EXPECT_EQ(again, module);
  Py_XDECREF(again);
  Py_DECREF(module);
}

TEST_F(IMPORT_SUITE, FailedExecutionStartsTheNextImportAfresh) {
  // The failed module is held until the end of the test. Were it freed earlier, the second module
  // could get the same address and the inequality check would mean nothing.
  PyObject *first = initialize("gamma");
  ASSERT_NE(first, nullptr) << take_error();
  EXPECT_EQ(exec(first), nullptr);
  EXPECT_EQ(take_error(), "OSError: gamma cannot start");
  module_init_calls().gamma_exec_fails = false;
  PyObject *second = initialize("gamma");
  ASSERT_NE(second, nullptr) << take_error();
  EXPECT_NE(second, first) << "the failed module stayed cached";
  EXPECT_EQ(module_init_calls().gamma, 2);
  PyObject *none = exec(second);
  EXPECT_EQ(none, Py_None) << take_error();
  Py_XDECREF(none);
  PyObject *third = initialize("gamma");
  EXPECT_EQ(third, second);
  EXPECT_EQ(module_init_calls().gamma, 2);
  // A later session imports the cached module again; without per-module state only the record of
  // its execution keeps its slots from running twice.
  none = exec(third);
  EXPECT_EQ(none, Py_None) << take_error();
  Py_XDECREF(none);
  // One failed run on first and one good run on second make 2; the call on third adds none.
  EXPECT_EQ(module_init_calls().gamma_execs, 2);
  Py_XDECREF(third);
  Py_DECREF(second);
  Py_DECREF(first);
}

TEST_F(IMPORT_SUITE, FailuresRaiseTheirTexts) {
  struct Case {
    const char *name;
    std::string error;
  } cases[] = {
      {"delta", "ValueError: delta refuses"},
      {"epsilon", "ImportError: selected native initializer did not return a module: epsilon"},
      {"zeta", "ImportError: selected native module is unavailable: zeta"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The second attempt shows that a failure leaves nothing behind that changes the next answer.
    // For delta and epsilon, the counts of 2 below prove that the initializer really ran both
    // times.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(initialize(c.name), nullptr);
      EXPECT_EQ(take_error(), c.error);
    }
  }
  EXPECT_EQ(module_init_calls().delta, 2) << "a failed creation was cached";
  EXPECT_EQ(module_init_calls().epsilon, 2);

  PyObject *text = PyUnicode_FromString("not a module");
  EXPECT_EQ(exec(text), nullptr);
  EXPECT_EQ(take_error(), "TypeError: selected native execution requires a module");
  Py_DECREF(text);
}

TEST_F(IMPORT_SUITE, AvailabilityFollowsTheKeyedTable) {
  // gamma is listed although its execution is still set to fail here: availability does not depend
  // on whether a module can start.
  for (const char *name : {"alpha", "gamma"}) {
    PyObject *answer = available(name);
    EXPECT_EQ(answer, Py_True) << name;
    Py_XDECREF(answer);
  }
  PyObject *answer = available("renpy.zeta");
  EXPECT_EQ(answer, Py_False);
  Py_XDECREF(answer);
}

TEST_F(IMPORT_SUITE, EveryFunctionRefusesWithoutAClaimedSetOnItsOwner) {
  const std::string not_active = "RuntimeError: selected native-module binding is not active on its owner thread";
  // Another Python thread of the same interpreter.
  std::string initialize_error, available_error;
  // The main thread must give up the GIL before it waits in join, or PyGILState_Ensure in the new
  // thread would block forever.
  PyThreadState *main_state = PyEval_SaveThread();
  std::thread([&] {
    PyGILState_STATE gil = PyGILState_Ensure();
    EXPECT_EQ(initialize("alpha"), nullptr);
    // The error indicator belongs to the thread state, so the text is collected on this thread and
    // compared after the join.
    initialize_error = take_error();
    EXPECT_EQ(available("alpha"), nullptr);
    available_error = take_error();
    PyGILState_Release(gil);
  }).join();
  PyEval_RestoreThread(main_state);
  EXPECT_EQ(initialize_error, not_active);
  EXPECT_EQ(available_error, not_active);

  // The owner thread is refused too once the claim is gone. The final count of 0 shows that no
  // refused call reached alpha's initializer.
  ASSERT_EQ(release_selected_module_set(claimed), 0);
  EXPECT_EQ(initialize("alpha"), nullptr);
  EXPECT_EQ(take_error(), not_active);
  EXPECT_EQ(available("alpha"), nullptr);
  EXPECT_EQ(take_error(), not_active);
  EXPECT_EQ(module_init_calls().alpha, 0);
}

}  // namespace

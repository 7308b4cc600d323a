// The Python 2 build's selected-module import and module adapters in a real CPython 2.7 started
// after the cp27 set's table was registered, as a session does; one process per case.
#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "module_set_binding.h"
#include "ov_renpy/native_module_set.h"
#include "python2_compat.h"
#include "selected_module_import.h"

extern "C" const OVRenPyNativeModuleSetV1 *OVRenPyAndroidNativeModuleSetCP27V1(const char *set_id);

namespace {

// There is no TearDown: the interpreter, the claimed set and the registered import table stay in
// place until the process ends, so a second case in the same process would not start from a clean
// state.
class Python2Modules : public ::testing::Test {
 protected:
  void SetUp() override {
    const OVRenPyNativeModuleSetV1 *set = OVRenPyAndroidNativeModuleSetCP27V1("renpy-7.8.7.25031702-cp27-android");
    ASSERT_NE(set, nullptr);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no case goes on without a
    // working interpreter.
    ASSERT_EQ(bind_selected_module_set(set), 0);
    const OVRenPyNativeModuleSetV1 *claimed = nullptr;
    ASSERT_EQ(claim_selected_module_set(&claimed), 0);
    // CPython's table of built-in modules may be extended only before the interpreter starts, so
    // this must stay ahead of Py_InitializeEx. The 0 passed there leaves the process's signal
    // handlers alone.
    ASSERT_EQ(register_selected_module_inittab(), 0);
    Py_InitializeEx(0);
  }

  // Takes over the caller's reference to args, so a freshly built tuple can be passed inline and
  // must not be used afterwards; it must not be null. The answer is a new reference for the caller
  // to release, or null with a Python exception pending.
  PyObject *initialize(PyObject *args) {
    PyObject *answer = selected_native_module_initialize(nullptr, args);
    Py_DECREF(args);
    return answer;
  }
  // Turns the pending exception into "type: message" and clears it, so the next call starts
  // without one; the answer is empty when nothing is pending.
  static std::string take_error() {
    if (!PyErr_Occurred()) return "";
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    // C code may leave a bare string or nothing as the value. Normalising makes it an exception
    // instance, whose str() is the message.
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject *text = PyObject_Str(value);
    // CPython 2 names its built-in exception types with their module, which is where the
    // "exceptions." prefix in the expected texts comes from. The cast needs a new-style exception
    // class.
    std::string answer = std::string(reinterpret_cast<PyTypeObject *>(type)->tp_name) + ": " + PyString_AsString(text);
    Py_XDECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return answer;
  }
  // Runs statements in __main__ with one dictionary as both globals and locals, so names set by
  // one call, such as KEPT, are there in the next. A failed Python assert comes back as text, and
  // success as an empty string. The module and its dictionary are borrowed references and are not
  // released.
  static std::string run(const std::string &code) {
    PyObject *main = PyImport_AddModule("__main__");
    PyObject *answer = PyRun_String(code.c_str(), Py_file_input, PyModule_GetDict(main), PyModule_GetDict(main));
    Py_XDECREF(answer);
    return answer != nullptr ? "" : take_error();
  }
};

TEST_F(Python2Modules, DottedModulesSharingAShortNameAreRegisteredUnderTheirFullNamesOnly) {
  // Both orders are tried because a clash over the short name render could depend on which module
  // was registered first.
  const char *orders[2][2] = {{"pygame_sdl2.render", "renpy.display.render"},
                              {"renpy.display.render", "pygame_sdl2.render"}};
  for (auto &order : orders) {
    // Popping all three names lets each order start with none of them registered; otherwise the
    // second round could pass on entries left by the first.
    ASSERT_EQ(run("import sys\nfor n in ('render', 'pygame_sdl2.render', 'renpy.display.render'):\n"
                  "    sys.modules.pop(n, None)\n"),
              "");
    for (const char *name : order) {
      PyObject *module = initialize(Py_BuildValue("(s)", name));
      ASSERT_NE(module, nullptr) << name << ": " << take_error();
      EXPECT_STREQ(PyModule_GetName(module), name);
      // Drops just the reference the call returned; the entry in sys.modules keeps the module
      // alive for the checks below.
      Py_DECREF(module);
    }
    EXPECT_EQ(run("import sys\n"
                  "assert 'render' not in sys.modules, sys.modules.get('render')\n"
                  "a, b = sys.modules['pygame_sdl2.render'], sys.modules['renpy.display.render']\n"
                  "assert a is not b and 'pygame_sdl2.render' in a.__doc__ and 'renpy.display.render' in b.__doc__\n"),
              "")
        << order[0];
  }
}

TEST_F(Python2Modules, AnEntryUnderTheShortNameIsKeptAndEveryCallRunsTheInitialiser) {
  ASSERT_EQ(run("import sys, types\nsys.modules['render'] = KEPT = types.ModuleType('render')\n"), "");
  // An explicit None as second argument is accepted, just like the one-argument form used further
  // down.
  PyObject *first = initialize(Py_BuildValue("(sO)", "renpy.display.render", Py_None));
  ASSERT_NE(first, nullptr) << take_error();
  EXPECT_EQ(run("import sys\nassert sys.modules['render'] is KEPT\n"), "");
  // No cache: once the session's cleanup dropped it, the next import makes a module of its own.
  ASSERT_EQ(run("del sys.modules['renpy.display.render']\n"), "");
  PyObject *second = initialize(Py_BuildValue("(s)", "renpy.display.render"));
  ASSERT_NE(second, nullptr) << take_error();
  // The reference to first is still held here, so the second module cannot have been given the
  // same address and the pointer comparison is meaningful.
  EXPECT_NE(second, first);
  Py_DECREF(first);
  Py_DECREF(second);
  // An undotted member registers under its own name.
  PyObject *root = initialize(Py_BuildValue("(s)", "_renpy"));
  ASSERT_NE(root, nullptr) << take_error();
  EXPECT_EQ(run("import sys\nassert sys.modules['_renpy'].__name__ == '_renpy'\n"), "");
  Py_DECREF(root);
}

TEST_F(Python2Modules, RefusalsOfTheImport) {
  EXPECT_EQ(initialize(Py_BuildValue("(s)", "renpy.nonexistent")), nullptr);
  EXPECT_EQ(take_error(), "exceptions.ImportError: selected native module is unavailable: renpy.nonexistent");
  // An empty tuple fails argument parsing, so the TypeError comes before the RuntimeError that a
  // valid call gets below.
  EXPECT_EQ(selected_native_module_exec(nullptr, PyTuple_New(0)), nullptr);
  EXPECT_NE(take_error().find("TypeError"), std::string::npos);
  PyObject *args = Py_BuildValue("(O)", Py_None);
  EXPECT_EQ(selected_native_module_exec(nullptr, args), nullptr);
  Py_DECREF(args);
  EXPECT_EQ(take_error(), "exceptions.RuntimeError: multi-phase selected native execution is unavailable on CPython 2");
}

TEST_F(Python2Modules, TheTypeAdapterServesOneTypePerProcess) {
  // Static storage outlives the test body, which matters because a type object can go on pointing
  // into its method table.
  static PyMethodDef methods[] = {{nullptr, nullptr, 0, nullptr}};
  static OvPython2TypeSlot slots[] = {{OV_PYTHON2_SLOT_METHODS, methods}, {OV_PYTHON2_SLOT_END, nullptr}};
  static OvPython2TypeSlot bad_slots[] = {{7, nullptr}, {OV_PYTHON2_SLOT_END, nullptr}};
  OvPython2TypeDefinition definition = {"_ov_renpy_platform.SystemTTS", 32, 0, Py_TPFLAGS_DEFAULT, slots};
  OvPython2TypeDefinition small = definition;
  // On a 64-bit build the PyObject header alone, a reference count and a type pointer, takes 16
  // bytes, so an instance size of 8 cannot be valid.
  small.basicsize = 8;
  EXPECT_EQ(ov_python2_type_create(&small), nullptr);
  EXPECT_EQ(take_error(), "exceptions.SystemError: invalid Python 2 type definition");
  OvPython2TypeDefinition bad = definition;
  bad.slots = bad_slots;
  EXPECT_EQ(ov_python2_type_create(&bad), nullptr);
  EXPECT_EQ(take_error(), "exceptions.SystemError: unsupported Python 2 type slot");
  // The two refused definitions come first on purpose of order: creation still succeeds here, so a
  // refusal does not use up the single type the adapter offers.
  PyObject *first = ov_python2_type_create(&definition);
  ASSERT_NE(first, nullptr) << take_error();
  // Repeating the definition yields the same object with a reference of its own, hence the two
  // releases below.
  PyObject *again = ov_python2_type_create(&definition);
  EXPECT_EQ(again, first);
  // Only the name differs from the accepted definition, and that is enough to be refused while the
  // first type exists.
  OvPython2TypeDefinition other = definition;
  other.name = "_ov_renpy_platform.Other";
  EXPECT_EQ(ov_python2_type_create(&other), nullptr);
  EXPECT_EQ(take_error(), "exceptions.SystemError: Python 2 type adapter supports one immutable substrate type");
  Py_XDECREF(first);
  Py_XDECREF(again);

  EXPECT_EQ(ov_python2_module_create("x", nullptr, nullptr), nullptr);
  EXPECT_EQ(take_error(), "exceptions.SystemError: invalid Python 2 module definition");
  // This call returns an int, so failure is -1 with an exception set, not null as with the calls
  // around it.
  EXPECT_EQ(ov_python2_module_add(nullptr, "x", Py_None), -1);
  EXPECT_EQ(take_error(), "exceptions.SystemError: invalid Python 2 module member");
  Py_ssize_t length = 0;
  EXPECT_EQ(ov_python2_unicode_bytes(Py_None, &length), nullptr);
  EXPECT_EQ(take_error(), "exceptions.TypeError: expected a Unicode string");
}

}  // namespace

#include "py27_fixture.h"

#include <Python.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>

#include "ov_renpy/runtime_codes.h"

namespace fs = std::filesystem;

namespace ov_test {
namespace {

const char *const kPrefix = "renpy.native_";

// AddModule returns a borrowed reference to an existing or new empty module, hence the added
// reference; on failure the null passes through with its error set.
PyObject *initialize(PyObject *, PyObject *args) {
  const char *name = nullptr;
  PyObject *ignored = nullptr;
  if (!PyArg_ParseTuple(args, "s|O", &name, &ignored)) return nullptr;
  PyObject *module = PyImport_AddModule(name);
  Py_XINCREF(module);
  return module;
}
PyObject *available(PyObject *, PyObject *args) {
  const char *name = nullptr;
  if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
  // Only the 13 characters of the prefix count: "renpy.native_x" gives True, "renpy.display"
  // False.
  return PyBool_FromLong(strncmp(name, kPrefix, strlen(kPrefix)) == 0);
}

PyMethodDef methods[] = {
    {"_initialize_selected_native_module", initialize, METH_VARARGS, nullptr},
    {"_selected_native_module_available", available, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
void init_native_control() { Py_InitModule("_ov_renpy_native_control", methods); }

// Takes the pending error and leaves none behind, giving for example "ValueError: graph stuck". A
// part that cannot be obtained becomes "?", and the last clear drops errors raised while building
// the text.
std::string error_text() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyObject *text = value != nullptr ? PyObject_Str(value) : nullptr;
  PyObject *name = type != nullptr ? PyObject_GetAttrString(type, "__name__") : nullptr;
  std::string answer = std::string(name != nullptr ? PyString_AsString(name) : "?") + ": " +
                       (text != nullptr ? PyString_AsString(text) : "?");
  Py_XDECREF(text);
  Py_XDECREF(name);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  PyErr_Clear();
  return answer;
}

// One dictionary serves as globals and locals, so names the code defines stay there and its
// functions can see them.
std::string run_in(PyObject *namespace_dict, const std::string &code) {
  PyObject *answer = PyRun_String(code.c_str(), Py_file_input, namespace_dict, namespace_dict);
  if (answer == nullptr) return error_text();
  Py_DECREF(answer);
  return "";
}

// Looked up afresh at each use, because a change of engine replaces this module. The result is
// borrowed.
PyObject *control_namespace() {
  PyObject *module = PyDict_GetItemString(PyImport_GetModuleDict(), "_orvale_py27_host");
  return module != nullptr ? PyModule_GetDict(module) : nullptr;
}

}  // namespace

int py27_registration_calls = 0;

int register_py27_test_modules(void) {
  ++py27_registration_calls;
  return PyImport_AppendInittab(const_cast<char *>("_ov_renpy_native_control"), init_native_control);
}

void Py27Fixture::write_file(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Bodies may use sys and renpy without importing them, since the module does so.
void Py27Fixture::write_bootstrap(const std::string &body) {
  std::istringstream lines(body);
  std::string indented, line;
  while (std::getline(lines, line)) indented += "    " + line + "\n";
  write_file(fs::path(renpy) / "renpy" / "bootstrap.py",
             "import sys\nimport renpy\n\ndef bootstrap(renpy_base):\n" + indented + "    return None\n");
}

void Py27Fixture::SetUp() {
  ASSERT_NO_FATAL_FAILURE(make_tree("ov-python27-host", "engine"));
  write_bootstrap("pass");
  stdlib_dir = substrate_root + "/lib/python2.7";
  params.configuration_flags = 16 | 32;
  params.platform_permissions = 1;

  host_params.stdlib_dir = stdlib_dir.c_str();
  host_params.engine_release = "7.8.7.25031702";
  host_params.abi_tag = "cp27";
  host_params.module_set_id = "renpy-7.8.7.25031702-cp27-android";
  host_params.register_modules = register_py27_test_modules;
  result.size = sizeof result;
}

// The record is reset so that no field survives from an earlier run; its size must be set before
// the call.
int Py27Fixture::run() {
  result = OVRenPyPythonSessionResultV1{};
  result.size = sizeof result;
  return run_python_session(host, &result);
}

// The namespace is dropped afterwards: values needed by a later call must live elsewhere, such as
// on sys.
std::string Py27Fixture::python(const std::string &code) {
  PyObject *namespace_dict = PyDict_New();
  PyDict_SetItemString(namespace_dict, "__builtins__", PyEval_GetBuiltins());
  std::string answer = run_in(namespace_dict, code);
  Py_DECREF(namespace_dict);
  return answer;
}

std::string Py27Fixture::in_control_module(const std::string &code) {
  PyObject *namespace_dict = control_namespace();
  return namespace_dict != nullptr ? run_in(namespace_dict, code) : "no control module is registered";
}

std::string Py27Fixture::control_value(const std::string &expression) {
  PyObject *namespace_dict = control_namespace();
  if (namespace_dict == nullptr) return "<no control module>";
  PyObject *value = PyRun_String(expression.c_str(), Py_eval_input, namespace_dict, namespace_dict);
  PyObject *text = value != nullptr ? PyObject_Repr(value) : nullptr;
  std::string answer = text != nullptr ? PyString_AsString(text) : error_text();
  Py_XDECREF(text);
  Py_XDECREF(value);
  return answer;
}

}  // namespace ov_test

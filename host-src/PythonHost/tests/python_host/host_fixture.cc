/*
 * Sets up each case for the CPython host: a small built-in module written in C answers which
 * compiled engine modules exist, and the parameter records point at a real standard library. SetUp
 * only fills records and starts no interpreter; the built-in module arrives through the
 * register_modules callback, because an inittab entry has to be added before Python is
 * initialized. in_control_module then runs checks inside whichever control module sys.modules
 * holds at that moment.
 */
#include "host_fixture.h"

#include <Python.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>

#include "ov_renpy/runtime_codes.h"
#include "python_script.h"

namespace fs = std::filesystem;

namespace ov_test {
namespace {

const char *const kPrefix = "renpy.native_";
// The compiled module the stand-in engine imports when it is imported; it has no pygame layer here.
const char *const kEngineMember = "renpy.display.render";

PyObject *initialize(PyObject *, PyObject *args) {
  const char *name = nullptr;
  PyObject *spec = nullptr;
  if (!PyArg_ParseTuple(args, "s|O", &name, &spec)) return nullptr;
  return PyModule_New(name);
}
PyObject *execute(PyObject *, PyObject *) { Py_RETURN_NONE; }
PyObject *available(PyObject *, PyObject *args) {
  const char *name = nullptr;
  if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
  // The comparison covers the 13 characters of the prefix, so "renpy.native_first" is available
  // and "renpy.native" is not.
  return PyBool_FromLong(strncmp(name, kPrefix, strlen(kPrefix)) == 0 || strcmp(name, kEngineMember) == 0);
}

PyMethodDef methods[] = {
    {"_initialize_selected_native_module", initialize, METH_VARARGS, nullptr},
    {"_exec_selected_native_module", execute, METH_VARARGS, nullptr},
    {"_selected_native_module_available", available, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
PyModuleDef definition = {PyModuleDef_HEAD_INIT, "_ov_renpy_native_control", nullptr, -1, methods,
                          nullptr, nullptr, nullptr, nullptr};
PyObject *init_native_control() { return PyModule_Create(&definition); }

}  // namespace

int register_test_native_control(void) {
  return PyImport_AppendInittab("_ov_renpy_native_control", init_native_control);
}

void HostFixture::SetUp() {
  ASSERT_NO_FATAL_FAILURE(make_tree("ov-python-host", "renpy"));
  stdlib_dir = substrate_root + "/lib/python" OV_TEST_PYTHON_LINE;
  extra_path = stdlib_dir + "/lib-dynload";
  // The sum is 21, of which a first session is expected to keep 17: the 4 does not reach the
  // host's own flags.
  params.configuration_flags = 4 | 16 | 1;

  // The record keeps bare pointers into the fixture's strings, so reassigning one of those strings
  // means setting its pointer again.
  host_params.stdlib_dir = stdlib_dir.c_str();
  host_params.extra_search_path = extra_path.c_str();
  host_params.engine_release = "8.3.7";
  host_params.abi_tag = OV_TEST_ABI;
  host_params.module_set_id = "renpy-8.3.7";
  host_params.register_modules = register_test_native_control;
}

std::string HostFixture::in_control_module(const std::string &code) {
  PyObject *module = PyDict_GetItemString(PyImport_GetModuleDict(), "_ov_renpy_host");
  if (module == nullptr) return "no control module is registered";
  return run_python(PyModule_GetDict(module), code);
}

}  // namespace ov_test

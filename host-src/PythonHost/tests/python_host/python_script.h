// Runs Python test code in the interpreter of the test process and reports a failure as text.
#ifndef OV_PYTHONHOST_TESTS_PYTHON_SCRIPT_H
#define OV_PYTHONHOST_TESTS_PYTHON_SCRIPT_H

#include <Python.h>

#include <string>

namespace ov_test {

// Executes code in namespace (a dict); "" on success, else the formatted traceback.
std::string run_python(PyObject *namespace_dict, const std::string &code);

// A fresh dict with builtins, for test code.
PyObject *new_test_namespace();

}  // namespace ov_test

#endif

/*
 * Executes test code in a dict that serves as both globals and locals, so names defined by one
 * call are there for the next. A Python exception is fetched, formatted through the traceback
 * module and returned as text.
 */
#include "python_script.h"

namespace ov_test {

PyObject *new_test_namespace() {
  PyObject *ns = PyDict_New();
  PyDict_SetItemString(ns, "__builtins__", PyEval_GetBuiltins());
  return ns;
}

std::string run_python(PyObject *namespace_dict, const std::string &code) {
  PyObject *result = PyRun_String(code.c_str(), Py_file_input, namespace_dict, namespace_dict);
  if (result != nullptr) {
    Py_DECREF(result);
    return "";
  }
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  // This text is what remains when the traceback module cannot be imported or formatting fails.
  std::string text = "Python failure";
  PyObject *module = PyImport_ImportModule("traceback");
  PyObject *lines = module != nullptr ? PyObject_CallMethod(module, "format_exception", "OOO", type, value,
                                                            traceback != nullptr ? traceback : Py_None)
                                      : nullptr;
  if (lines != nullptr) {
    PyObject *empty = PyUnicode_FromString("");
    PyObject *joined = PyUnicode_Join(empty, lines);
    if (joined != nullptr) text = PyUnicode_AsUTF8(joined);
    Py_XDECREF(joined);
    Py_XDECREF(empty);
  }
  // Formatting can itself raise, and an error left pending would surface in a later, unrelated
  // Python call.
  PyErr_Clear();
  Py_XDECREF(lines);
  Py_XDECREF(module);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  return text;
}

}  // namespace ov_test

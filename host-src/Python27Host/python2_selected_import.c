/* The selected-module import under CPython 2: single-phase init<name> initialisers, which register
 * their module themselves under the short name. No cache: every call runs the initialiser. */
#include "selected_module_import.h"

#include <string.h>

#include "module_set_binding.h"


/* Puts the kept short-name entry back, or removes what the initialiser left there. Keeps any
 * pending error. */
static void restore_short_name(PyObject *modules, const char *short_name, PyObject *kept) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (kept != NULL) {
    if (PyDict_SetItemString(modules, short_name, kept) != 0) PyErr_Clear();
  } else if (PyDict_GetItemString(modules, short_name) != NULL && PyDict_DelItemString(modules, short_name) != 0) {
    PyErr_Clear();
  }
  PyErr_Restore(type, value, traceback);
}

PyObject *selected_native_module_initialize(PyObject *self, PyObject *args) {
  (void)self;
  const char *name;
  PyObject *ignored = NULL;
  if (!PyArg_ParseTuple(args, "s|O", &name, &ignored)) return NULL;

  void (*init)(void);
  if (selected_native_initializer(name, 1, &init) != 0) return NULL;

  const char *dot = strrchr(name, '.');
  const char *short_name = dot != NULL ? dot + 1 : name;
  bool dotted = dot != NULL;
  PyObject *modules = PyImport_GetModuleDict();
  PyObject *kept = PyDict_GetItemString(modules, short_name);
  Py_XINCREF(kept);
  if (dotted && kept != NULL && PyDict_DelItemString(modules, short_name) != 0) {
    Py_DECREF(kept);
    return NULL;
  }

  init();
  if (PyErr_Occurred()) {
    if (dotted) restore_short_name(modules, short_name, kept);
    Py_XDECREF(kept);
    return NULL;
  }
  PyObject *module = PyDict_GetItemString(modules, name);
  if (module == NULL) module = PyDict_GetItemString(modules, short_name);
  Py_XINCREF(module);
  if (module == NULL) {
    if (dotted) restore_short_name(modules, short_name, kept);
    Py_XDECREF(kept);
    return PyErr_Format(PyExc_ImportError, "selected native initializer did not publish module: %s", name);
  }
  int registered = PyDict_SetItemString(modules, name, module);
  if (dotted) {
    /* The module answers to its full name only; the short name keeps what it held before. */
    if (registered == 0) {
      PyObject *full = PyString_FromString(name);
      if (full == NULL || PyObject_SetAttrString(module, "__name__", full) != 0) registered = -1;
      Py_XDECREF(full);
    }
    restore_short_name(modules, short_name, kept);
  }
  Py_XDECREF(kept);
  if (registered != 0) Py_CLEAR(module);
  return module;
}

PyObject *selected_native_module_exec(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *module;
  if (!PyArg_ParseTuple(args, "O", &module)) return NULL;
  PyErr_SetString(PyExc_RuntimeError, "multi-phase selected native execution is unavailable on CPython 2");
  return NULL;
}

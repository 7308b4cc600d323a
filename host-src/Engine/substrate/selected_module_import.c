#include "selected_module_import.h"

#include "module_set_binding.h"
#include "ov_renpy/runtime_codes.h"

#define MODULE_DEF_API_VERSION 1013

/* (name, address of its init function) -> the module that init produced. Created at first use
 * and kept for the life of the interpreter; used only with the interpreter lock held. */
static PyObject *created_modules;
/* The cached modules whose execution slots have run: a later session imports the same object
 * again and must not execute it twice. Same lifetime and lock as created_modules. */
static PyObject *executed_modules;

static PyObject *cache_key(const char *name, void (*init)(void)) {
  return Py_BuildValue("(sN)", name, PyLong_FromVoidPtr((void *)init));
}

PyObject *selected_native_module_initialize(PyObject *self, PyObject *args) {
  (void)self;
  const char *name;
  PyObject *import_spec = NULL;
  if (!PyArg_ParseTuple(args, "s|O", &name, &import_spec)) return NULL;

  void (*init)(void);
  if (selected_native_initializer(name, 2, &init) != 0) return NULL;

  if (created_modules == NULL && (created_modules = PyDict_New()) == NULL) return NULL;
  PyObject *key = cache_key(name, init);
  if (key == NULL) return NULL;
  PyObject *module = PyDict_GetItemWithError(created_modules, key);
  if (module != NULL || PyErr_Occurred()) {
    Py_XINCREF(module);
    Py_DECREF(key);
    return module;
  }

  PyObject *created = ((PyObject * (*)(void)) init)();
  if (created == NULL) {
    if (!PyErr_Occurred()) PyErr_Format(PyExc_SystemError, "initialization of %s failed without raising", name);
  } else if (PyObject_TypeCheck(created, &PyModuleDef_Type)) {
    /* Multi-phase: init handed out its static definition, which is not a reference of ours. */
    if (import_spec == NULL)
      PyErr_Format(PyExc_ImportError, "selected multi-phase native module requires an import spec: %s", name);
    else
      module = PyModule_FromDefAndSpec2((PyModuleDef *)created, import_spec, MODULE_DEF_API_VERSION);
  } else if (PyModule_Check(created)) {
    module = created;
  } else {
    PyErr_Format(PyExc_ImportError, "selected native initializer did not return a module: %s", name);
    Py_DECREF(created);
  }
  if (module != NULL && PyDict_SetItem(created_modules, key, module) != 0) Py_CLEAR(module);
  Py_DECREF(key);
  return module;
}

/* Drops module from the cache if it is the one cached under its name. Keeps any pending error. */
static void forget_failed_module(PyObject *module) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  const char *name = PyModule_GetName(module);
  uint32_t initializer_abi;
  void (*init)(void);
  if (name != NULL && created_modules != NULL &&
      find_selected_native_module(name, &initializer_abi, &init) == OV_RENPY_STATUS_OK && initializer_abi == 2) {
    PyObject *key = cache_key(name, init);
    if (key != NULL && PyDict_GetItemWithError(created_modules, key) == module) PyDict_DelItem(created_modules, key);
    Py_XDECREF(key);
  }
  PyErr_Clear();
  PyErr_Restore(type, value, traceback);
}

PyObject *selected_native_module_exec(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *module;
  if (!PyArg_ParseTuple(args, "O", &module)) return NULL;
  if (!PyModule_Check(module)) return PyErr_Format(PyExc_TypeError, "selected native execution requires a module");
  PyModuleDef *def = PyModule_GetDef(module);
  if (def == NULL) {
    if (!PyErr_Occurred()) PyErr_Format(PyExc_SystemError, "selected native module has no definition");
    return NULL;
  }
  if (PyModule_GetState(module) != NULL) Py_RETURN_NONE;
  if (executed_modules == NULL && (executed_modules = PySet_New(NULL)) == NULL) return NULL;
  int executed = PySet_Contains(executed_modules, module);
  if (executed < 0) return NULL;
  if (executed) Py_RETURN_NONE;
  if (PyModule_ExecDef(module, def) != 0) {
    forget_failed_module(module);
    return NULL;
  }
  if (PySet_Add(executed_modules, module) != 0) return NULL;
  Py_RETURN_NONE;
}

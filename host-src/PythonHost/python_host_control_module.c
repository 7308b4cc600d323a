/*
 * Creates the control module of the engine, runs the bootstrap and control sources in its
 * namespace and binds the lifecycle functions the host calls. Two things survive from one control
 * module to the next in the process state: the selected native capabilities and the first record
 * of the standard modules' namespaces. The capture function saves them from a module, and the hand
 * function puts them into a new one where it has none. The process-wide callables and module are
 * replaced only after the new module has proved complete.
 */
#include "bootstrap_texts.h"
#include "python_host_state.h"

/* The order is the index order of process->callables, so a name may only move together with its
   CALLABLE_ constant. */
static const char *const callable_names[PYTHON_HOST_CALLABLE_COUNT] = {
    "prepare", "suspend_engine_graph", "resume_engine_graph", "begin_real_session", "cleanup",
    "_HostFreshRelaunch", "fresh_relaunch_should_continue",
};

static const char *const capability_names[] = {
    "_SELECTED_NATIVE_INITIALIZER", "_SELECTED_NATIVE_EXECUTOR", "_SELECTED_NATIVE_MEMBERSHIP"};
#define CAPABILITY_COUNT (sizeof capability_names / sizeof capability_names[0])

/* The type test comes first because the subtype test reads the object as a type. Only a class that
   can be raised is accepted. */
static bool is_relaunch_class(PyObject *object) {
  return PyType_Check(object) && PyType_IsSubtype((PyTypeObject *)object, (PyTypeObject *)PyExc_BaseException);
}

bool bind_control_callables(PyObject *module, char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  /* Lookups gather here first, so a module lacking one function leaves the callables bound earlier
     untouched. */
  PyObject *found[PYTHON_HOST_CALLABLE_COUNT] = {0};
  bool ok = true;
  for (size_t i = 0; i < PYTHON_HOST_CALLABLE_COUNT; ++i) {
    found[i] = PyObject_GetAttrString(module, callable_names[i]);
    bool usable = found[i] != NULL && (i == CALLABLE_FRESH_RELAUNCH ? is_relaunch_class(found[i])
                                                                    : PyCallable_Check(found[i]) != 0);
    ok = ok && usable;
  }
  /* A missing name leaves an AttributeError pending; failure is reported through text instead. */
  PyErr_Clear();
  if (!ok) {
    for (size_t i = 0; i < PYTHON_HOST_CALLABLE_COUNT; ++i) Py_XDECREF(found[i]);
    python_host_format(text, size, "Python control module is missing lifecycle functions");
    return false;
  }
  release_control_callables();
  /* The references move from the local array into the process state, so nothing is released here. */
  for (size_t i = 0; i < PYTHON_HOST_CALLABLE_COUNT; ++i) process->callables[i] = found[i];
  return true;
}

void release_control_callables(void) {
  PythonHostProcess *process = python_host_process();
  for (size_t i = 0; i < PYTHON_HOST_CALLABLE_COUNT; ++i) Py_CLEAR(process->callables[i]);
}

#define MODULE_NAMESPACES_NAME "_BASE_MODULE_NAMESPACES"

/* The standard modules' namespaces are recorded once per process: a later control module's own
 * record would hold what earlier games left in them. */
static void capture_module_namespaces(PyObject *namespace) {
  PyObject *record = PyDict_GetItemString(namespace, MODULE_NAMESPACES_NAME);
  if (record != NULL && record != Py_None && python_host_process()->module_namespaces == NULL) {
    /* The dictionary lookup only lends the record, so keeping it past the module's life needs a
       reference. */
    Py_INCREF(record);
    python_host_process()->module_namespaces = record;
  }
}

static void hand_module_namespaces(PyObject *namespace) {
  PyObject *record = python_host_process()->module_namespaces;
  PyObject *present = PyDict_GetItemString(namespace, MODULE_NAMESPACES_NAME);
  /* A value the module already has wins; an absent name and None both count as empty. */
  if (record != NULL && (present == NULL || present == Py_None))
    PyDict_SetItemString(namespace, MODULE_NAMESPACES_NAME, record);
}

void capture_selected_capabilities(PyObject *module) {
  PyObject *namespace = PyModule_GetDict(module);
  if (namespace != NULL) capture_module_namespaces(namespace);
  PyObject *triple = PyTuple_New(CAPABILITY_COUNT);
  if (namespace == NULL || triple == NULL) {
    Py_XDECREF(triple);
    PyErr_Clear();
    return;
  }
  for (size_t i = 0; i < CAPABILITY_COUNT; ++i) {
    PyObject *capability = PyDict_GetItemString(namespace, capability_names[i]);
    /* All three or nothing: if one capability is missing or not callable, the triple saved earlier
       stays in place. */
    if (capability == NULL || !PyCallable_Check(capability)) {
      Py_DECREF(triple);
      PyErr_Clear();
      return;
    }
    /* The tuple takes over a reference, while the lookup only lent one. */
    Py_INCREF(capability);
    PyTuple_SET_ITEM(triple, i, capability);
  }
  Py_XSETREF(python_host_process()->selected_capabilities, triple);
}

void hand_selected_capabilities(PyObject *module) {
  PyObject *triple = python_host_process()->selected_capabilities;
  PyObject *namespace = PyModule_GetDict(module);
  if (namespace != NULL) hand_module_namespaces(namespace);
  /* The namespace record is handed on above even when no triple has been saved yet. */
  if (triple == NULL || namespace == NULL) return;
  for (size_t i = 0; i < CAPABILITY_COUNT; ++i) {
    PyObject *present = PyDict_GetItemString(namespace, capability_names[i]);
    if (present == NULL || present == Py_None)
      PyDict_SetItemString(namespace, capability_names[i], PyTuple_GET_ITEM(triple, i));
  }
  /* Handing over is best effort: a failed store is forgotten and the name stays unset. */
  PyErr_Clear();
}

static bool run_source(const char *source, const char *file_name, PyObject *namespace) {
  PyObject *code = python_host_compiled(source, file_name);
  PyObject *result = code != NULL ? PyEval_EvalCode(code, namespace, namespace) : NULL;
  Py_XDECREF(code);
  Py_XDECREF(result);
  /* The result has been released by now; its pointer only tells success from a raised exception. */
  return result != NULL;
}

static bool set_text_global(PyObject *namespace, const char *name, const char *value) {
  PyObject *text = PyUnicode_FromString(value);
  bool ok = text != NULL && PyDict_SetItemString(namespace, name, text) == 0;
  Py_XDECREF(text);
  return ok;
}

bool create_control_module(char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  PyObject *modules = PyImport_GetModuleDict();
  PyObject *module = PyModule_New(PYTHON_HOST_CONTROL_MODULE_NAME);
  /* The module is registered before its sources run, so code in them can already find it by name. */
  if (module == NULL || PyDict_SetItemString(modules, PYTHON_HOST_CONTROL_MODULE_NAME, module) != 0) {
    format_python_error(text, size);
    Py_XDECREF(module);
    return false;
  }
  PyObject *namespace = PyModule_GetDict(module);
  /* Code run in this namespace takes its builtins from this entry, so it has to be set before the
     first source runs. */
  bool ok = PyDict_SetItemString(namespace, "__builtins__", PyEval_GetBuiltins()) == 0 &&
            run_source(ov_bootstrap_script, "<ov-renpy bootstrap>", namespace);
  if (ok) {
    /* Comes after the bootstrap, whose own values other than None are kept, and before the control
       source, which can use the capabilities while it runs. */
    hand_selected_capabilities(module);
    /* The control source runs last because it may read both text globals. The compatibility text
       is optional, and its name stays unset when there is none. */
    ok = set_text_global(namespace, "_OV_OPTIONAL_SOURCE", process->optional_source) &&
         (process->compat_source == NULL ||
          set_text_global(namespace, "_OV_ANDROID_COMPAT_SOURCE", process->compat_source)) &&
         run_source(process->control_source, "<ov-renpy control source>", namespace);
  }
  /* Formatted before binding, because a binding failure writes its own text and has already
     cleared the exception. */
  if (!ok) format_python_error(text, size);
  if (ok) ok = bind_control_callables(module, text, size);
  if (!ok) {
    /* Takes the failed module out of the module table; the control module recorded in the process
       state is not changed. */
    if (PyDict_DelItemString(modules, PYTHON_HOST_CONTROL_MODULE_NAME) != 0) PyErr_Clear();
    Py_DECREF(module);
    return false;
  }
  /* Hands the creation reference to the process state and releases the module recorded before. */
  Py_XSETREF(process->control_module, module);
  return true;
}

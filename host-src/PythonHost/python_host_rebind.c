/*
 * Moves the one interpreter from one engine graph to another, each named by a five-part tuple key.
 * rebind_engine_graph suspends the serving graph, parks its control module in the engine cache,
 * then resumes the module parked under the new key or creates a fresh one. After a success the
 * serving module is out of the cache and current_key names it. Suspending has to come before the
 * callables are released, since it is called through one of them.
 */
#include "python_host_state.h"

PyObject *build_engine_key(const char *engine_release, const char *module_set_id) {
  char *const *layout = python_host_process()->layout;
  const char *parts[] = {layout[LAYOUT_RENPY_ROOT], layout[LAYOUT_ENGINE_LIBRARY_ROOT], layout[LAYOUT_HOST_RENPY_ROOT],
                         engine_release, module_set_id};
  PyObject *key = PyTuple_New(5);
  for (Py_ssize_t i = 0; key != NULL && i < 5; ++i) {
    /* A null layout entry, release or module set id becomes a ValueError, while a decoding failure
       keeps its own exception. */
    PyObject *part = parts[i] != NULL ? PyUnicode_DecodeFSDefault(parts[i]) : NULL;
    if (part == NULL) {
      if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "engine controller key part is absent");
      Py_CLEAR(key);
      break;
    }
    /* The tuple takes over the reference to part, so it is not released here; clearing a
       half-filled key frees the parts already stored. */
    PyTuple_SET_ITEM(key, i, part);
  }
  return key;
}

/* Puts a parked control module back: registered, bound, resumed, and out of the cache. */
static bool resume_parked_module(PyObject *parked, PyObject *key, char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  PyObject *modules = PyImport_GetModuleDict();
  if (!PyModule_Check(parked)) {
    PyErr_SetString(PyExc_TypeError, "parked engine graph is not a module");
    format_python_error(text, size);
    return false;
  }
  if (PyDict_SetItemString(modules, PYTHON_HOST_CONTROL_MODULE_NAME, parked) != 0) {
    format_python_error(text, size);
    return false;
  }
  hand_selected_capabilities(parked);
  if (!bind_control_callables(parked, text, size)) {
    if (PyDict_DelItemString(modules, PYTHON_HOST_CONTROL_MODULE_NAME) != 0) PyErr_Clear();
    return false;
  }
  if (!consume_empty_lifecycle_result(PyObject_CallNoArgs(process->callables[CALLABLE_RESUME_ENGINE_GRAPH]),
                                      "cached exact engine graph did not resume", text, size)) {
    release_control_callables();
    return false;
  }
  if (PyDict_DelItem(process->engine_cache, key) != 0) {
    format_python_error(text, size);
    release_control_callables();
    return false;
  }
  /* The cache's reference went with the delete and the caller releases its own, so the process
     record needs another. */
  Py_INCREF(parked);
  Py_XSETREF(process->control_module, parked);
  return true;
}

bool rebind_engine_graph(PyObject *new_key, char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  if (process->callables[CALLABLE_SUSPEND_ENGINE_GRAPH] == NULL ||
      process->callables[CALLABLE_RESUME_ENGINE_GRAPH] == NULL || process->engine_cache == NULL ||
      process->current_key == NULL || new_key == NULL || process->claimed || process->environment_snapshot_active) {
    python_host_format(text, size, "exact engine rebind requested before full host dormancy");
    return false;
  }
  /* Checked before suspending, so a changed set of thread states is refused while the graph is
     still in service. */
  if (!audit_thread_states(text, size)) return false;
  if (!consume_empty_lifecycle_result(PyObject_CallNoArgs(process->callables[CALLABLE_SUSPEND_ENGINE_GRAPH]),
                                      "exact engine graph did not become dormant", text, size))
    return false;
  PyObject *modules = PyImport_GetModuleDict();
  /* The comparison comes first, so a different module registered under this name is left in place. */
  if (PyDict_GetItemString(modules, PYTHON_HOST_CONTROL_MODULE_NAME) != process->control_module ||
      PyDict_DelItemString(modules, PYTHON_HOST_CONTROL_MODULE_NAME) != 0) {
    PyErr_Clear();
    python_host_format(text, size, "exact engine rebind lost the control-module identity");
    return false;
  }
  if (PyDict_SetItem(process->engine_cache, process->current_key, process->control_module) != 0) {
    format_python_error(text, size);
    return false;
  }
  /* The first bootstrap took the importer's capabilities off the native control module; keep
   * them for whichever control module serves next. */
  capture_selected_capabilities(process->control_module);
  Py_CLEAR(process->control_module);
  release_control_callables();
  /* Finalizers run by the first pass can leave fresh garbage, which the second can then collect. */
  PyGC_Collect();
  PyGC_Collect();

  PyObject *parked = PyDict_GetItemWithError(process->engine_cache, new_key);
  if (parked == NULL && PyErr_Occurred()) {
    format_python_error(text, size);
    return false;
  }
  /* The lookup only lends the cache's reference, and resume_parked_module deletes that entry, so
     the module is held across the call. */
  Py_XINCREF(parked);
  bool ok = parked != NULL ? resume_parked_module(parked, new_key, text, size) : create_control_module(text, size);
  Py_XDECREF(parked);
  if (!ok) return false;
  Py_INCREF(new_key);
  Py_XSETREF(process->current_key, new_key);
  return true;
}

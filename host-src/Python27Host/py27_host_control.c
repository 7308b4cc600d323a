/* CPython 2 wants its header before the system ones. */
#include <Python.h>

#include <stdio.h>

#include "py27_host_state.h"
#include "py27_texts.h"
#include "python_text_code.h"

/* Name i fills callables[i], which other code reads through constants such as
   PY27_SUSPEND_ENGINE_GRAPH. The order here and the order of those constants must change together. */
static const char *const callable_names[PY27_CALLABLE_COUNT] = {
    "prepare", "suspend_engine_graph", "resume_engine_graph", "arm_session",
    "cleanup", "_HostUtterRestart",    "same_game_restart_should_continue",
};

void py27_release_callables(void) {
  Py27HostProcess *process = py27_host_process();
  /* Py_CLEAR empties the slot before it drops the reference, so code run by a destructor sees
     null, and a second release does nothing. */
  for (size_t i = 0; i < PY27_CALLABLE_COUNT; ++i) Py_CLEAR(process->callables[i]);
  Py_CLEAR(process->control_module);
}

/* Binds the seven callables of module (and keeps module); on failure nothing is bound and a
 * RuntimeError names the last one missing. */
static bool bind_callables(PyObject *module) {
  Py27HostProcess *process = py27_host_process();
  PyObject *found[PY27_CALLABLE_COUNT] = {0};
  const char *missing = NULL;
  for (size_t i = 0; i < PY27_CALLABLE_COUNT; ++i) {
    found[i] = PyObject_GetAttrString(module, callable_names[i]);
    if (found[i] == NULL || !PyCallable_Check(found[i])) missing = callable_names[i];
  }
  /* Drops the AttributeErrors of failed lookups, which would otherwise stay pending behind the
     RuntimeError set below. */
  PyErr_Clear();
  if (missing != NULL) {
    for (size_t i = 0; i < PY27_CALLABLE_COUNT; ++i) Py_XDECREF(found[i]);
    PyErr_Format(PyExc_RuntimeError, "control callable %s is unavailable", missing);
    return false;
  }
  /* The old binding goes only once all new callables are found, so a failed bind leaves it in
     place. The caller must hold its own reference to module, since this release may drop the one
     kept in control_module. */
  py27_release_callables();
  for (size_t i = 0; i < PY27_CALLABLE_COUNT; ++i) process->callables[i] = found[i];
  Py_INCREF(module);
  process->control_module = module;
  return true;
}

static bool set_text_global(PyObject *namespace, const char *name, const char *value) {
  PyObject *text = PyString_FromString(value != NULL ? value : "");
  bool ok = text != NULL && PyDict_SetItemString(namespace, name, text) == 0;
  Py_XDECREF(text);
  return ok;
}

/* One dict serves as globals and locals, so top-level definitions in the source become entries of
   namespace. The result is released before the return, which only compares the pointer with null. */
static bool run_source(const char *source, const char *file_name, PyObject *namespace) {
  PyObject *code = python_host_compiled(source, file_name);
  PyObject *result = code != NULL ? PyEval_EvalCode((PyCodeObject *)code, namespace, namespace) : NULL;
  Py_XDECREF(code);
  Py_XDECREF(result);
  return result != NULL;
}

static void unregister_control_module(void) {
  PyObject *type, *value, *traceback;
  /* Sets the pending error aside while the dict is changed, so the caller can still report why the
     module failed. */
  PyErr_Fetch(&type, &value, &traceback);
  PyObject *modules = PyImport_GetModuleDict();
  if (PyDict_GetItemString(modules, PY27_HOST_CONTROL_MODULE_NAME) != NULL &&
      PyDict_DelItemString(modules, PY27_HOST_CONTROL_MODULE_NAME) != 0)
    PyErr_Clear();
  PyErr_Restore(type, value, traceback);
}

/* Registers an empty module, fills its namespace, runs the control source in it and binds its
   callables. The chain stops at the first failure; the module is then taken out of sys.modules
   again and text receives the Python error. On success text is left untouched. */
bool py27_create_control_module(char *text, size_t size) {
  Py27HostProcess *process = py27_host_process();
  PyObject *modules = PyImport_GetModuleDict();
  PyObject *module = PyModule_New(PY27_HOST_CONTROL_MODULE_NAME);
  bool ok = module != NULL && PyDict_SetItemString(modules, PY27_HOST_CONTROL_MODULE_NAME, module) == 0;
  PyObject *namespace = ok ? PyModule_GetDict(module) : NULL;
  PyObject *builtins = PyImport_AddModule("__builtin__");
  /* Without __builtins__ in its globals, Python 2 would run the source with almost no built-in
     names. The two source texts are set before run_source so that top-level code can already read
     them. */
  ok = ok && builtins != NULL &&
       PyDict_SetItemString(namespace, "__builtins__", PyModule_GetDict(builtins)) == 0 &&
       set_text_global(namespace, "_OV_OPTIONAL_SOURCE", process->optional_source) &&
       set_text_global(namespace, "_OV_ANDROID_COMPAT_SOURCE", process->compat_source) &&
       run_source(process->control_source, "<ov-renpy py27 control source>", namespace) && bind_callables(module);
  if (!ok) {
    unregister_control_module();
    py27_python_error_text(text, size);
  }
  Py_XDECREF(module);
  return ok;
}

/* Runs the state script in a namespace of its own and keeps only its restore callable. On failure
   the Python error stays pending, and finish_start turns it into text. */
bool py27_record_process_state(void) {
  Py27HostProcess *process = py27_host_process();
  PyObject *namespace = PyDict_New();
  PyObject *builtins = PyImport_AddModule("__builtin__");
  bool ok = namespace != NULL && builtins != NULL &&
            PyDict_SetItemString(namespace, "__builtins__", PyModule_GetDict(builtins)) == 0 &&
            PyDict_SetItemString(namespace, "__name__", PyDict_GetItemString(PyModule_GetDict(builtins), "__name__")) == 0 &&
            run_source(ov_py27_process_state_script, "<ov-renpy py27 process state>", namespace);
  PyObject *restore = ok ? PyDict_GetItemString(namespace, "restore") : NULL;
  ok = restore != NULL && PyCallable_Check(restore);
  if (ok) {
    /* PyDict_GetItemString lends its reference, so restore needs one of its own before the
       namespace is released below. */
    Py_INCREF(restore);
    Py_XSETREF(process->restore_process_state, restore);
  } else if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_RuntimeError, "the host's process-state record has no restore");
  }
  Py_XDECREF(namespace);
  return ok;
}

/* The cache looks graphs up by the value of all five strings: the same roots with another
   engine_release make a different key and therefore another graph. */
PyObject *py27_engine_key(const char *engine_root, const char *engine_library_root, const char *renpy_root,
                          const char *engine_release, const char *module_set_id) {
  return Py_BuildValue("(sssss)", engine_root, engine_library_root, renpy_root, engine_release, module_set_id);
}

/* Calls a no-argument graph callable and applies the empty-tuple rule. */
static bool call_graph(PyObject *callable, const char *fallback) {
  char text[PY27_HOST_PROCESS_ERROR_CAPACITY];
  if (py27_empty_tuple_result(PyObject_CallObject(callable, NULL), fallback, text, sizeof text)) return true;
  py27_set_error("%s", text);
  return false;
}

/* Puts the current engine graph to sleep, parks its control module under the old key, then wakes
   the graph parked under new_key or builds a new one. Nothing is rolled back once the suspend call
   has run, so bind_engine poisons the process when this returns false. */
bool py27_rebind_engine_graph(PyObject *new_key) {
  Py27HostProcess *process = py27_host_process();
  char text[PY27_HOST_PROCESS_ERROR_CAPACITY];
  if (process->claimed || process->callables[PY27_SUSPEND_ENGINE_GRAPH] == NULL ||
      process->callables[PY27_RESUME_ENGINE_GRAPH] == NULL || process->engine_cache == NULL ||
      process->current_key == NULL) {
    py27_set_error("Python 2 exact engine rebind requested before host dormancy");
    return false;
  }
  if (!call_graph(process->callables[PY27_SUSPEND_ENGINE_GRAPH], "Python 2 exact engine graph did not become dormant"))
    return false;
  PyObject *modules = PyImport_GetModuleDict();
  PyObject *registered = PyDict_GetItemString(modules, PY27_HOST_CONTROL_MODULE_NAME);
  /* The registered module must be the very one the callables came from; otherwise a foreign module
     would be parked under the current key. */
  if (registered == NULL || registered != process->control_module ||
      PyDict_DelItemString(modules, PY27_HOST_CONTROL_MODULE_NAME) != 0) {
    PyErr_Clear();
    py27_set_error("Python 2 exact engine rebind lost control-module identity");
    return false;
  }
  /* The cache takes its own reference here, which keeps the module alive through the release of
     the callables and of control_module. */
  if (PyDict_SetItem(process->engine_cache, process->current_key, process->control_module) != 0) {
    py27_python_error_text(text, sizeof text);
    py27_set_error("%s", text);
    return false;
  }
  py27_release_callables();
  PyGC_Collect();
  /* The second pass can free cycles that became unreachable only through finalizers run by the
     first. */
  PyGC_Collect();

  PyObject *parked = PyDict_GetItem(process->engine_cache, new_key);
  if (parked != NULL) {
    Py_INCREF(parked);
    bool ok = PyModule_Check(parked) && PyDict_SetItemString(modules, PY27_HOST_CONTROL_MODULE_NAME, parked) == 0;
    if (!ok && !PyErr_Occurred())
      PyErr_SetString(PyExc_TypeError, "cached Python 2 engine graph is not a module");
    if (ok && !bind_callables(parked)) {
      ok = false;
      unregister_control_module();
    }
    if (!ok) {
      py27_python_error_text(text, sizeof text);
      py27_set_error("%s", text);
      py27_release_callables();
      Py_DECREF(parked);
      return false;
    }
    /* A woken graph leaves the cache, which holds only sleeping ones. Going from A to B leaves A
       in it; going back to A parks B, wakes A and deletes A's entry, so only B remains. */
    ok = call_graph(process->callables[PY27_RESUME_ENGINE_GRAPH], "cached Python 2 exact engine graph did not resume") &&
         PyDict_DelItem(process->engine_cache, new_key) == 0;
    Py_DECREF(parked);
    if (!ok) {
      /* call_graph has already stored its message and cleared the Python error, so an error still
         pending here comes from the dict deletion. */
      if (PyErr_Occurred()) {
        py27_python_error_text(text, sizeof text);
        py27_set_error("%s", text);
      }
      return false;
    }
  } else if (!py27_create_control_module(text, sizeof text)) {
    py27_set_error("%s", text);
    return false;
  }
  /* The key moves on only after full success. The caller drops its own reference to new_key, so
     the process takes another. */
  Py_INCREF(new_key);
  Py_XSETREF(process->current_key, new_key);
  return true;
}

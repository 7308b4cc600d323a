#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "launch_script_text.h"
#include "python_session_internal.h"

#define LAUNCH_SCRIPT_FILE_NAME "<ov-renpy launch>"
#define UNAVAILABLE "<unavailable>"
#define REUSED_NATIVE_MODULES_TEXT "the engine's compiled modules were initialised by an earlier session of this process"

typedef struct RaisedException {
  PyObject *type;
  PyObject *value;
  PyObject *traceback;
} RaisedException;

static RaisedException take_raised_exception(void) {
  RaisedException raised = {NULL, NULL, NULL};
  PyErr_Fetch(&raised.type, &raised.value, &raised.traceback);
  PyErr_NormalizeException(&raised.type, &raised.value, &raised.traceback);
  return raised;
}

static void release_raised_exception(RaisedException *raised) {
  Py_CLEAR(raised->type);
  Py_CLEAR(raised->value);
  Py_CLEAR(raised->traceback);
  PyErr_Clear();
}

/* The exit code of SystemExit's code attribute: 0 when missing or None, the int's value, 1 for an
 * int beyond 64 bits or any other object. */
static long long system_exit_code(PyObject *value) {
  PyObject *code = value != NULL ? PyObject_GetAttrString(value, "code") : NULL;
  PyErr_Clear();
  long long result = 0;
  if (code != NULL && code != Py_None) {
    int overflow = 0;
    result = PyLong_Check(code) ? PyLong_AsLongLongAndOverflow(code, &overflow) : 1;
    if (overflow != 0 || PyErr_Occurred()) result = 1;
    PyErr_Clear();
  }
  Py_XDECREF(code);
  return result;
}

/* A non-zero code that the 32-bit field cannot hold keeps its sign at the nearest limit: wrapping
 * could turn a failure into 0, a clean exit. */
static int32_t saturated_exit_code(long long code) {
  if (code > INT32_MAX) return INT32_MAX;
  if (code < INT32_MIN) return INT32_MIN;
  return (int32_t)code;
}

/* str(object) as UTF-8 in *holder's keeping, or fallback. */
static const char *text_of(PyObject *object, PyObject **holder, const char *fallback) {
  *holder = object != NULL ? PyObject_Str(object) : NULL;
  const char *text = *holder != NULL ? PyUnicode_AsUTF8(*holder) : NULL;
  PyErr_Clear();
  return text != NULL ? text : fallback;
}

static void describe_system_exit(OVRenPyPythonHost *host, PyObject *module, const RaisedException *raised) {
  PyObject *type_name_holder = raised->type != NULL ? PyObject_GetAttrString(raised->type, "__name__") : NULL;
  const char *type_name = type_name_holder != NULL && PyUnicode_Check(type_name_holder)
                              ? PyUnicode_AsUTF8(type_name_holder)
                              : NULL;
  PyErr_Clear();
  PyObject *value_holder = NULL;
  const char *value_text = text_of(raised->value, &value_holder, UNAVAILABLE);
  bool has_traceback = raised->traceback != NULL && raised->traceback != Py_None;
  python_host_format(host->error, sizeof host->error,
                     "stage=%s\nexception.type=%s\nexception.value=%s\nexception.traceback=%s", "python.system_exit",
                     type_name != NULL ? type_name : UNAVAILABLE, value_text,
                     has_traceback ? "<captured by Ren'Py artifact>" : UNAVAILABLE);
  PyObject *reported = PyDict_GetItemString(PyModule_GetDict(module), "__ov_reported_exception__");
  const char *reported_text = reported != NULL && PyUnicode_Check(reported) ? PyUnicode_AsUTF8(reported) : NULL;
  if (reported_text != NULL && reported_text[0] != '\0')
    session_text_append(host->error, sizeof host->error, "\nreported.exception=\n---\n%s\n---", reported_text);
  PyErr_Clear();
  Py_XDECREF(value_holder);
  Py_XDECREF(type_name_holder);
}

static void record_system_exit(OVRenPyPythonHost *host, PyObject *module, OVRenPyPythonSessionResultV1 *result) {
  result->exit_code = 0;
  result->system_exit_caught = 1;
  RaisedException raised = take_raised_exception();
  long long code = system_exit_code(raised.value);
  if (code != 0) {
    result->exit_code = saturated_exit_code(code);
    result->primary_stage = PYTHON_SESSION_STAGE_SYSTEM_EXIT;
    describe_system_exit(host, module, &raised);
  }
  release_raised_exception(&raised);
}

/* The request's first_frame, which must be exactly a bool; false for an invalid payload. */
static bool take_relaunch_payload(bool *first_frame) {
  RaisedException raised = take_raised_exception();
  PyObject *flag = raised.value != NULL ? PyObject_GetAttrString(raised.value, "first_frame") : NULL;
  bool valid = flag != NULL && PyBool_Check(flag);
  *first_frame = flag == Py_True;
  Py_XDECREF(flag);
  release_raised_exception(&raised);
  return valid;
}

/* A bootstrap failure after the engine's compiled modules came back from an earlier session: such
 * modules keep that session's state (their types, tables and caches), and an engine built to start
 * once per process cannot start again on them. The failure says so, and the process log says what
 * helps. Called with the error text already written. */
static void note_reused_native_modules(OVRenPyPythonHost *host) {
  PyObject *control = python_host_process()->control_module;
  PyObject *flag = control != NULL ? PyObject_GetAttrString(control, "_SESSION_REUSED_NATIVE_MODULES") : NULL;
  int reused = flag != NULL ? PyObject_IsTrue(flag) : 0;
  Py_XDECREF(flag);
  PyErr_Clear();
  if (reused <= 0) return;
  size_t used = strlen(host->error);
  python_host_format(host->error + used, sizeof host->error - used, "\nnative.modules=%s", REUSED_NATIVE_MODULES_TEXT);
  fprintf(stderr, "ov-renpy: %s; this engine may need a new process to start again\n", REUSED_NATIVE_MODULES_TEXT);
  fflush(stderr);
}

void run_launch_script(OVRenPyPythonHost *host, PyObject *module, OVRenPyPythonSessionResultV1 *result,
                       SessionRelaunch *relaunch) {
  PyObject *namespace = PyModule_GetDict(module);
  PyObject *code = python_host_compiled(ov_launch_script, LAUNCH_SCRIPT_FILE_NAME);
  PyObject *returned = code != NULL ? PyEval_EvalCode(code, namespace, namespace) : NULL;
  Py_XDECREF(code);
  if (returned != NULL) {
    Py_DECREF(returned);
    return;
  }
  PyObject *relaunch_class = python_host_process()->callables[CALLABLE_FRESH_RELAUNCH];
  if (relaunch_class != NULL && PyErr_ExceptionMatches(relaunch_class)) {
    if (take_relaunch_payload(&relaunch->first_frame)) {
      relaunch->requested = true;
      return;
    }
    PyErr_SetString(PyExc_RuntimeError, "Ren'Py fresh relaunch payload is invalid");
    result->primary_stage = PYTHON_SESSION_STAGE_BOOTSTRAP;
    format_python_error(host->error, sizeof host->error);
  } else if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
    record_system_exit(host, module, result);
  } else {
    result->primary_stage = PYTHON_SESSION_STAGE_BOOTSTRAP;
    format_python_error(host->error, sizeof host->error);
    note_reused_native_modules(host);
  }
}

/*
 * Ends a session by calling the control module's cleanup, auditing the thread states and restoring
 * the environment, then gives one verdict for all three.
 */
#include "python_session_internal.h"

/* cleanup(True): an empty tuple is clean; anything else is the failure text. */
static bool call_cleanup(char *text, size_t size) {
  PyObject *cleanup = python_host_process()->callables[CALLABLE_CLEANUP];
  PyObject *answer = cleanup != NULL ? PyObject_CallFunctionObjArgs(cleanup, Py_True, NULL) : NULL;
  if (answer == NULL) {
    format_python_error(text, size);
    return false;
  }
  bool clean = false;
  if (!PyTuple_CheckExact(answer)) {
    python_host_format(text, size, "cleanup returned a non-tuple result");
  } else if (PyTuple_GET_SIZE(answer) > 0) {
    PyObject *first = PyTuple_GET_ITEM(answer, 0);
    const char *detail = PyUnicode_Check(first) ? PyUnicode_AsUTF8(first) : NULL;
    /* detail points into a string that answer keeps alive, so it is formatted before answer is
       released. */
    python_host_format(text, size, "repeat-session cleanup was incomplete: %s",
                       detail != NULL ? detail : "non-text cleanup error");
    /* A string with no UTF-8 form leaves an exception behind; it is cleared because text already
       carries the failure. */
    PyErr_Clear();
  } else {
    clean = true;
  }
  Py_DECREF(answer);
  return clean;
}

bool cleanup_session(char *text, size_t size) {
  char cleanup_text[PYTHON_SESSION_PART_TEXT_CAPACITY] = "";
  char audit_text[PYTHON_SESSION_PART_TEXT_CAPACITY] = "";
  char environment_text[PYTHON_SESSION_PART_TEXT_CAPACITY] = "";
  /* The three steps run whatever the earlier ones returned, so a failed cleanup still leads to the
     environment being restored; text receives the first failure in this order. */
  bool cleaned = call_cleanup(cleanup_text, sizeof cleanup_text);
  bool audited = audit_thread_states(audit_text, sizeof audit_text);
  bool restored = restore_environment(environment_text, sizeof environment_text);
  const char *failure = !cleaned ? cleanup_text : !audited ? audit_text : !restored ? environment_text : NULL;
  if (failure != NULL) python_host_format(text, size, "%s", failure);
  return failure == NULL;
}

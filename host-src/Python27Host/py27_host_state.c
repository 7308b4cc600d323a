/* CPython 2 wants its header before the system ones. */
#include <Python.h>

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "ov_renpy/runtime_codes.h"
#include "py27_host_state.h"
#include "thread_token.h"

/* Owner thread only; see py27_host_state.h. */
static Py27HostProcess process;

Py27HostProcess *py27_host_process(void) { return &process; }

/* Text that does not fit is cut and still ends in a zero byte. Callers pass foreign text through
   "%s", so a percent sign in a Python message is not read as a format. */
void py27_set_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(process.error, sizeof process.error, format, args);
  va_end(args);
}

bool py27_on_owner_thread(void) { return process.owner_thread == ov_thread_token(); }

/* Accepts a half-filled record, since free ignores null. */
void py27_free_host(OVRenPyPythonHost *host) {
  if (host == NULL) return;
  char *texts[] = {host->game_root,  host->save_root, host->engine_release, host->module_set_id,
                   host->writable_container_root, host->cache_root, host->log_root, host->temporary_root,
                   host->variant};
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) free(texts[i]);
  free(host);
}

/* str() of an object as a C string in holder, or null (the error cleared). */
static const char *object_text(PyObject *object, PyObject **holder) {
  *holder = object != NULL ? PyObject_Str(object) : NULL;
  if (*holder == NULL) {
    PyErr_Clear();
    return NULL;
  }
  return PyString_AsString(*holder);
}

/* Takes the pending Python error, writes it as type and value, and leaves none pending.
   ValueError('bad') becomes "<type 'exceptions.ValueError'>: bad"; with no error pending the text
   is "PythonError". */
void py27_python_error_text(char *buffer, size_t size) {
  PyObject *type = NULL, *value = NULL, *traceback = NULL;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyObject *type_holder = NULL, *value_holder = NULL;
  const char *type_text = object_text(type, &type_holder);
  const char *value_text = value != NULL ? object_text(value, &value_holder) : NULL;
  if (type_text == NULL) type_text = "PythonError";
  if (value_text == NULL) value_text = "";
  /* Both texts point into their holder objects, so they are copied out before the holders are
     released. */
  snprintf(buffer, size, "%s%s%s", type_text, value_text[0] != '\0' ? ": " : "", value_text);
  Py_XDECREF(type_holder);
  Py_XDECREF(value_holder);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  PyErr_Clear();
}

char *py27_directory_realpath(const char *path) {
  struct stat info;
  /* Relative paths are refused because their meaning would change with the working directory. stat
     follows links, so a link to a directory passes. */
  if (path == NULL || path[0] != '/' || stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return NULL;
  /* realpath allocates the result, and the caller must free it. */
  return realpath(path, NULL);
}

/* Uses up the reference to result on every path. Only an exact empty tuple means success;
   otherwise its str() becomes the message, so None gives "None" and an empty string gives the
   fallback. */
bool py27_empty_tuple_result(PyObject *result, const char *fallback, char *buffer, size_t size) {
  if (result == NULL) {
    py27_python_error_text(buffer, size);
    return false;
  }
  if (PyTuple_CheckExact(result) && PyTuple_GET_SIZE(result) == 0) {
    Py_DECREF(result);
    return true;
  }
  PyObject *holder = NULL;
  const char *text = object_text(result, &holder);
  snprintf(buffer, size, "%s", text != NULL && text[0] != '\0' ? text : fallback);
  Py_XDECREF(holder);
  Py_DECREF(result);
  PyErr_Clear();
  return false;
}

/* Ends the claim and frees the session, while the interpreter and its engine graph stay up for the
   next create. When it refuses, the host is not freed and still belongs to the caller. */
int release_python_host(OVRenPyPythonHost *host) {
  if (host == NULL) return OV_RENPY_STATUS_INVALID;
  if (!process.started || !py27_on_owner_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (!process.claimed || host->state == PY27_HOST_RUNNING) return OV_RENPY_STATUS_WRONG_STATE;
  process.claimed = false;
  py27_free_host(host);
  return OV_RENPY_STATUS_OK;
}

/* The session's own message comes before the process-wide one. The pointer refers to the live
   buffer, so a later error can change the text and releasing the host ends its use. */
const char *python_host_error(const OVRenPyPythonHost *host) {
  if (host != NULL && host->error[0] != '\0') return host->error;
  if (process.error[0] != '\0') return process.error;
  return "Python 2 host has no diagnostic";
}

int post_pending_call(int (*function)(void *), void *argument) {
  if (function == NULL || !Py_IsInitialized()) return -1;
  /* This only queues the function, which the main thread's interpreter loop runs later. A full
     queue gives -1 as well, so argument must stay valid until the call runs and remains the
     caller's on failure. */
  return Py_AddPendingCall(function, argument);
}

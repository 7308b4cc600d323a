/* CPython 2 wants its header before the system ones. */
#include <Python.h>

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ov_renpy/runtime_codes.h"
#include <frameobject.h>

#include "py27_texts.h"
#include "python_text_code.h"
#include "py27_session.h"
#include "python_session_artifacts.h"

/* Eight frameless restarts in a row are run; the ninth request fails. */
#define FRAMELESS_RESTART_LIMIT 9u
#define TRACEBACK_LINE_LIMIT 64
/* Both the smallest size a caller may pass in and the size written back; the bytes after the size
   field are cleared up to this length for every attempt. */
#define RECORD_SIZE 28u

/* What one launch hands back to the restart loop. It starts empty for each attempt, and
   restart_state is an owned reference that the loop must release or pass on. */
typedef struct Attempt {
  PyObject *restart_state; /* the payload's session_state when a restart was requested */
  /* From the same payload; true resets the count of frameless restarts. */
  bool first_frame;
} Attempt;

static void append(OVRenPyPythonHost *host, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void append(OVRenPyPythonHost *host, const char *format, ...) {
  size_t used = strlen(host->error);
  /* With only the terminator's byte left there is no room, so further text is dropped. Otherwise
     vsnprintf cuts the text to fit and keeps the buffer terminated. */
  if (used + 1 >= sizeof host->error) return;
  va_list args;
  va_start(args, format);
  vsnprintf(host->error + used, sizeof host->error - used, format, args);
  va_end(args);
}

/* The object's str() appended, or "<unavailable>". */
static void append_object_text(OVRenPyPythonHost *host, PyObject *object) {
  PyObject *text = object != NULL ? PyObject_Str(object) : NULL;
  const char *bytes = text != NULL ? PyString_AsString(text) : NULL;
  if (bytes == NULL) PyErr_Clear();
  append(host, "%s", bytes != NULL ? bytes : "<unavailable>");
  Py_XDECREF(text);
}

/* The returned text points into the str held by holder, so the caller releases holder only after
   using the text. A missing or non-str attribute gives "<unknown>" and leaves no error pending. */
static const char *code_text(PyObject *code, const char *name, PyObject **holder) {
  *holder = code != NULL ? PyObject_GetAttrString(code, name) : NULL;
  const char *text = *holder != NULL && PyString_Check(*holder) ? PyString_AS_STRING(*holder) : NULL;
  if (text == NULL) PyErr_Clear();
  return text != NULL ? text : "<unknown>";
}

static void append_traceback(OVRenPyPythonHost *host, PyObject *traceback) {
  if (traceback == NULL || !PyTraceBack_Check(traceback)) {
    append(host, "\nexception.traceback=<unavailable>");
    return;
  }
  append(host, "\nexception.traceback=\n---\n");
  int lines = 0;
  /* The chain runs from the outermost frame towards the raise. With 70 entries, the first 64 are
     written, then the truncation notice, and the innermost six are left out. */
  for (PyTracebackObject *entry = (PyTracebackObject *)traceback; entry != NULL; entry = entry->tb_next) {
    if (lines == TRACEBACK_LINE_LIMIT) {
      append(host, "<traceback frames truncated>\n");
      break;
    }
    PyObject *code = entry->tb_frame != NULL ? (PyObject *)entry->tb_frame->f_code : NULL;
    PyObject *file_holder, *name_holder;
    const char *file = code_text(code, "co_filename", &file_holder);
    const char *name = code_text(code, "co_name", &name_holder);
    /* The line comes from the traceback entry, not the frame, because a frame's current line can
       move on after the exception passed through it. */
    append(host, "File \"%s\", line %d, in %s\n", file, entry->tb_lineno, name);
    Py_XDECREF(file_holder);
    Py_XDECREF(name_holder);
    ++lines;
  }
  append(host, "---");
}

/* The stage diagnostic from the pending exception, which it takes and clears. */
static void stage_diagnostic(OVRenPyPythonHost *host, const char *label) {
  PyObject *type = NULL, *value = NULL, *traceback = NULL;
  PyErr_Fetch(&type, &value, &traceback);
  /* A pending exception may still be a class with bare arguments. Normalising makes value an
     instance, so its str() is the usual message. */
  PyErr_NormalizeException(&type, &value, &traceback);
  /* Starts the text afresh, so anything already in the error buffer is replaced; later details
     must be appended after this call. */
  snprintf(host->error, sizeof host->error, "stage=%s", label);
  append(host, "\nexception.type=");
  append_object_text(host, type);
  append(host, "\nexception.value=");
  append_object_text(host, value);
  append_traceback(host, traceback);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  PyErr_Clear();
}

/* The first failing stage wins; a later one does not overwrite it. */
static void set_primary(OVRenPyPythonSessionResultV1 *result, uint32_t stage) {
  if (result->primary_stage == PYTHON_SESSION_STAGE_NONE) result->primary_stage = stage;
}

/* SystemExit's code: None 0, an int or long within 32 bits itself, anything else 1. */
static int32_t exit_code_of(PyObject *value) {
  PyObject *code = value != NULL ? PyObject_GetAttrString(value, "code") : NULL;
  int32_t answer = 1;
  if (code == NULL) {
    PyErr_Clear();
  } else if (code == Py_None) {
    answer = 0;
  } else if (PyInt_Check(code) || PyLong_Check(code)) {
    /* A value too wide for the target keeps the default: 3 stays 3, while 2147483648 is one above
       INT32_MAX and answers 1. The range test comes before the cast so that a large code cannot
       wrap round to 0 and look like success. */
    int overflow = 0;
    long long number = PyLong_AsLongLongAndOverflow(code, &overflow);
    if (PyErr_Occurred()) PyErr_Clear();
    else if (overflow == 0 && number >= INT32_MIN && number <= INT32_MAX) answer = (int32_t)number;
  }
  Py_XDECREF(code);
  return answer;
}

/* A _HostUtterRestart's payload; false with RuntimeError pending when it is not well formed. */
static bool take_payload(PyObject *value, Attempt *attempt) {
  PyObject *state = value != NULL ? PyObject_GetAttrString(value, "session_state") : NULL;
  PyObject *first_frame = state != NULL ? PyObject_GetAttrString(value, "first_frame") : NULL;
  /* Either attribute lookup may have failed. Its error is dropped here so that the caller sees one
     RuntimeError for every malformed payload. */
  PyErr_Clear();
  bool ok = state != NULL && PyDict_Check(state) && first_frame != NULL && PyBool_Check(first_frame);
  if (ok) {
    /* The reference from the attribute lookup moves to the attempt, so state is not released on
       this path. */
    attempt->restart_state = state;
    attempt->first_frame = first_frame == Py_True;
  } else {
    Py_XDECREF(state);
    PyErr_SetString(PyExc_RuntimeError, "Python 2 same-game restart payload is invalid");
  }
  Py_XDECREF(first_frame);
  return ok;
}

static void append_reported_exception(OVRenPyPythonHost *host, PyObject *module) {
  PyObject *reported = PyDict_GetItemString(PyModule_GetDict(module), "__ov_reported_exception__");
  PyObject *bytes = NULL;
  if (reported != NULL && PyUnicode_Check(reported)) bytes = PyUnicode_AsUTF8String(reported);
  else if (reported != NULL && PyString_Check(reported)) bytes = (Py_INCREF(reported), reported);
  if (bytes != NULL && PyString_GET_SIZE(bytes) > 0)
    append(host, "\nreported.exception=\n---\n%s\n---", PyString_AS_STRING(bytes));
  Py_XDECREF(bytes);
  PyErr_Clear();
}

/* Runs the launch script and sorts its ending into four cases: normal return, restart request,
   SystemExit and any other exception. No case leaves a Python error pending, which the cleanup
   call that follows relies on. */
static void run_launch_script(OVRenPyPythonHost *host, PyObject *module, OVRenPyPythonSessionResultV1 *result,
                              Attempt *attempt) {
  Py27HostProcess *process = py27_host_process();
  PyObject *namespace = PyModule_GetDict(module);
  PyObject *code = python_host_compiled(ov_py27_launch_script, "<ov-renpy py27 launch>");
  /* One dictionary serves as globals and locals, so the script's top-level names become attributes
     of the session module, where the reported exception is looked up later. */
  PyObject *answer = code != NULL ? PyEval_EvalCode((PyCodeObject *)code, namespace, namespace) : NULL;
  Py_XDECREF(code);
  if (answer != NULL) {
    Py_DECREF(answer);
    return;
  }
  /* Tested before SystemExit, so a restart class that also derived from SystemExit would still
     count as a restart. */
  if (PyErr_ExceptionMatches(process->callables[PY27_UTTER_RESTART])) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    bool ok = take_payload(value, attempt);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    /* take_payload has left its RuntimeError pending, and that error is what the diagnostic
       describes. */
    if (!ok) {
      set_primary(result, PYTHON_SESSION_STAGE_BOOTSTRAP);
      stage_diagnostic(host, "python.same_game_restart");
    }
  } else if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    result->system_exit_caught = 1;
    result->exit_code = exit_code_of(value);
    if (result->exit_code != 0) {
      set_primary(result, PYTHON_SESSION_STAGE_SYSTEM_EXIT);
      /* Restoring gives the three references back to the interpreter, and stage_diagnostic then
         fetches and releases them. Only the zero-exit branch releases them itself. */
      PyErr_Restore(type, value, traceback);
      stage_diagnostic(host, "python.system_exit");
      /* Must follow stage_diagnostic, which rewrites the buffer from its start. */
      append_reported_exception(host, module);
    } else {
      Py_XDECREF(type);
      Py_XDECREF(value);
      Py_XDECREF(traceback);
    }
  } else {
    set_primary(result, PYTHON_SESSION_STAGE_BOOTSTRAP);
    stage_diagnostic(host, "python.bootstrap");
  }
}

/* cleanup(): true for an empty tuple; otherwise the failure is written and the process poisoned. */
static bool run_cleanup(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result) {
  Py27HostProcess *process = py27_host_process();
  PyObject *answer = PyObject_CallObject(process->callables[PY27_CLEANUP], NULL);
  if (answer != NULL && PyTuple_CheckExact(answer) && PyTuple_GET_SIZE(answer) == 0) {
    /* What the adapters leave to the host: working directory, umask, signal handlers and the
     * standard modules' own objects; its failures count as the cleanup's. */
    Py_DECREF(answer);
    /* Runs only after cleanup has answered an empty tuple. Its answer replaces the first one, so
       the checks below judge whichever call ran last. */
    answer = PyObject_CallObject(process->restore_process_state, NULL);
  }
  if (answer != NULL && PyTuple_CheckExact(answer) && PyTuple_GET_SIZE(answer) == 0) {
    Py_DECREF(answer);
    return true;
  }
  char detail[PY27_HOST_PROCESS_ERROR_CAPACITY];
  const char *label = answer == NULL ? "python.cleanup" : "python.cleanup_invariant";
  if (answer == NULL) {
    py27_python_error_text(detail, sizeof detail);
  } else {
    PyObject *text = PyObject_Str(answer);
    const char *bytes = text != NULL ? PyString_AsString(text) : NULL;
    snprintf(detail, sizeof detail, "%s", bytes != NULL && bytes[0] != '\0' ? bytes : "unknown cleanup error");
    Py_XDECREF(text);
    Py_DECREF(answer);
    PyErr_Clear();
  }
  /* An earlier diagnostic is kept and the cleanup failure added as secondary. With an empty
     buffer, the cleanup failure becomes the main text. */
  if (host->error[0] != '\0') {
    append(host, "\nsecondary.stage=%s\nsecondary.detail=%s", label, detail);
  } else {
    snprintf(host->error, sizeof host->error, "stage=%s\n%s", label, detail);
  }
  if (result->primary_stage == PYTHON_SESSION_STAGE_NONE) result->primary_stage = PYTHON_SESSION_STAGE_CLEANUP;
  else result->secondary_stage = PYTHON_SESSION_STAGE_CLEANUP;
  /* Poisoning is process-wide: run_python_session then refuses every host with a wrong-state
     status, not just this one. */
  process->poisoned = true;
  host->state = PY27_HOST_FAILED;
  return false;
}

static void set_platform_variable(void) {
  const char *tag = py27_host_process()->platform_tag;
  /* The last argument replaces an existing value, so each attempt starts with the host's tag. A
     null or empty tag leaves the environment alone. */
  if (tag != NULL && tag[0] != '\0') setenv("RENPY_PLATFORM", tag, 1);
}

/* One attempt: prepare, the session module, the launch script, artifacts and cleanup. */
static int run_attempt(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result, PyObject *restart_state,
                       Attempt *attempt) {
  Py27HostProcess *process = py27_host_process();
  /* Clears everything after the leading size field, so the caller's record describes only the
     latest attempt and carries nothing over from before a restart. */
  memset((char *)result + sizeof result->size, 0, RECORD_SIZE - sizeof result->size);
  result->size = RECORD_SIZE;
  host->error[0] = '\0';
  host->state = PY27_HOST_RUNNING;
  /* Restarts count too, so each attempt gets its own module name: a counter at 4 becomes 5 and
     names _orvale_game_5. */
  uint64_t number = ++process->session_counter;
  ArtifactBaseline baseline;
  take_artifact_baseline(host->log_root, &baseline);
  set_platform_variable();

  PyObject *arguments = py27_prepare_arguments(host);
  PyObject *prepared = arguments != NULL ? PyObject_CallObject(process->callables[PY27_PREPARE], arguments) : NULL;
  Py_XDECREF(arguments);
  if (prepared == NULL) {
    result->primary_stage = PYTHON_SESSION_STAGE_PREPARE;
    stage_diagnostic(host, "python.prepare");
  } else {
    Py_DECREF(prepared);
    PyObject *module = py27_create_session_module(host, number, restart_state);
    if (module == NULL) {
      result->primary_stage = PYTHON_SESSION_STAGE_SESSION_MODULE;
      stage_diagnostic(host, "python.session_module");
    } else {
      run_launch_script(host, module, result, attempt);
      /* Drops only this function's reference; the entry in sys.modules holds its own. */
      Py_DECREF(module);
    }
  }
  /* Done while the baseline is still open and before cleanup, so a failure that first appears in
     cleanup adds no artifact flags. */
  if (result->primary_stage != PYTHON_SESSION_STAGE_NONE) result->artifact_flags |= capture_artifacts(&baseline, host->error);
  close_artifact_baseline(&baseline);
  /* Cleanup runs even when prepare or the session module failed, since either may have changed
     state before failing. */
  if (!run_cleanup(host, result)) return OV_RENPY_STATUS_FAILURE;
  /* Completed means that the attempt was cleaned up, not that the script succeeded. A failed
     script with a clean cleanup returns failure but leaves the host idle and able to run again. */
  result->completed = 1;
  host->state = PY27_HOST_IDLE;
  return result->primary_stage != PYTHON_SESSION_STAGE_NONE ? OV_RENPY_STATUS_FAILURE : OV_RENPY_STATUS_OK;
}

/* Runs attempts until one ends without a restart request, fails, or is refused a restart. The
   early refusals return before the result or the host's error text is changed. */
int run_python_session(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result) {
  Py27HostProcess *process = py27_host_process();
  if (host == NULL || result == NULL || result->size < RECORD_SIZE) return OV_RENPY_STATUS_INVALID;
  if (!process->started || !py27_on_owner_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (!process->claimed || process->poisoned || host->state != PY27_HOST_IDLE) return OV_RENPY_STATUS_WRONG_STATE;

  PyObject *payload = NULL;
  unsigned frameless = 0;
  for (;;) {
    Attempt attempt = {NULL, false};
    int status = run_attempt(host, result, payload, &attempt);
    /* The attempt only borrowed the old payload, and the session module's dictionary took its own
       reference if it needed one. */
    Py_CLEAR(payload);
    /* A restart is honoured only if its attempt also cleaned up; otherwise the request is released
       and the failure returned. */
    if (attempt.restart_state == NULL || status != OV_RENPY_STATUS_OK) {
      Py_XDECREF(attempt.restart_state);
      return status;
    }
    PyObject *answer = PyObject_CallObject(process->callables[PY27_RESTART_SHOULD_CONTINUE], NULL);
    int proceed = answer != NULL ? PyObject_IsTrue(answer) : -1;
    Py_XDECREF(answer);
    if (proceed < 0) {
      Py_DECREF(attempt.restart_state);
      result->primary_stage = PYTHON_SESSION_STAGE_BOOTSTRAP;
      stage_diagnostic(host, "python.same_game_restart");
      return OV_RENPY_STATUS_FAILURE;
    }
    /* A declined restart is reported as an ordinary exit with code 0; the completed flag from the
       attempt stands. */
    if (!proceed) {
      Py_DECREF(attempt.restart_state);
      result->exit_code = 0;
      result->system_exit_caught = 1;
      return OV_RENPY_STATUS_OK;
    }
    /* Only consecutive restarts count: after five without a frame, one with a frame sets the count
       back to 0. */
    frameless = attempt.first_frame ? 0 : frameless + 1;
    if (frameless >= FRAMELESS_RESTART_LIMIT) {
      Py_DECREF(attempt.restart_state);
      result->primary_stage = PYTHON_SESSION_STAGE_BOOTSTRAP;
      snprintf(host->error, sizeof host->error, "Python 2 repeated same-game startup restart without a frame");
      return OV_RENPY_STATUS_FAILURE;
    }
    /* Ownership moves to payload, which lives through the next attempt and is released right after
       it. */
    payload = attempt.restart_state;
  }
}

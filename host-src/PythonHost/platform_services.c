/*
 * Serves the engine's questions and commands about focus, pause, exit, haptics, audio and the like
 * by converting the Python argument, asking platform_gate and then calling the host bridge.
 * Arguments are converted before the gate is asked, so a wrong type raises even when no session
 * runs, whereas a closed gate gives a neutral answer without an exception. The preferred locale is
 * read without asking the gate.
 */
#include "platform_functions.h"

#include <math.h>
#include <string.h>
#include <time.h>

#include "host_bridge_client.h"

PyObject *platform_activity_focused(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  return PyBool_FromLong(platform_gate() != NULL && host_bridge_activity_focused() != 0);
}

PyObject *platform_paused(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  /* A closed gate counts as paused, the opposite default to the focus question. */
  return PyBool_FromLong(platform_gate() == NULL || host_bridge_activity_paused() != 0);
}

static void sleep_one_frame(void) {
  /* 16,000,000 ns is 16 ms, which limits the resume wait to about 62 polls a second. */
  struct timespec frame = {0, 16 * 1000 * 1000};
  Py_BEGIN_ALLOW_THREADS
  nanosleep(&frame, NULL);
  Py_END_ALLOW_THREADS
}

PyObject *platform_wait_for_resume(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  /* The wait loop drains the main-thread queue itself, so it has to run on that thread. */
  if (!host_bridge_is_main_thread()) {
    PyErr_SetString(PyExc_RuntimeError, "Resume waiting requires the interpreter owner thread");
    return NULL;
  }
  /* The host's tasks (its resume among them) run between the sleeps, and other Python threads
   * run while the lock is released. */
  while (platform_gate() != NULL && host_bridge_activity_paused()) {
    /* The loop condition is asked again after each drain and sleep, so a task that resumes the
       activity or closes the gate ends the wait within one frame. */
    host_bridge_drain_main_tasks();
    sleep_one_frame();
  }
  /* The gate may have closed during the wait; that answers False whatever the pause state is. */
  if (platform_gate() == NULL) Py_RETURN_FALSE;
  return PyBool_FromLong(!host_bridge_activity_paused());
}

PyObject *platform_request_exit(PyObject *self, PyObject *code) {
  (void)self;
  /* Takes integers and objects with __index__; a float such as 3.0 raises TypeError instead of
     being cut. */
  PyObject *number = PyNumber_Index(code);
  if (number == NULL) return NULL;
  int overflow = 0;
  long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
  Py_DECREF(number);
  /* -1 is both the error mark and a possible argument; only a pending exception tells them apart,
     and a real -1 goes on to the range test. */
  if (value == -1 && PyErr_Occurred()) return NULL;
  /* A number too large for long long sets overflow without an exception, so 2**80 answers False
     just as 256 does. */
  if (overflow != 0 || value < 0 || value > 255 || platform_gate() == NULL) Py_RETURN_FALSE;
  return PyBool_FromLong(host_bridge_request_exit((unsigned)value) != 0);
}

PyObject *platform_haptic(PyObject *self, PyObject *seconds) {
  (void)self;
  double value = PyFloat_AsDouble(seconds);
  if (value == -1.0 && PyErr_Occurred()) return NULL;
  /* NaN, infinities, zero and negative times answer False; 10.0 seconds still passes and 10.5 does
     not. */
  if (!isfinite(value) || !(value > 0.0 && value <= 10.0) || platform_gate() == NULL) Py_RETURN_FALSE;
  return PyBool_FromLong(host_bridge_haptic(value) != 0);
}

PyObject *platform_preferred_locale(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  const char *locale = host_bridge_preferred_locale();
  if (locale == NULL) locale = "en";
#if PY_MAJOR_VERSION < 3
  /* Malformed host bytes come back as U+FFFD instead of failing the engine's locale probe. */
  return PyUnicode_DecodeUTF8(locale, (Py_ssize_t)strlen(locale), "replace");
#else
  return PyUnicode_FromString(locale);
#endif
}

PyObject *platform_is_speaking(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  return PyBool_FromLong(platform_gate() != NULL && host_bridge_is_speaking() != 0);
}

PyObject *platform_first_frame(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  if (platform_gate() != NULL) host_bridge_first_frame();
  Py_RETURN_NONE;
}

PyObject *platform_wakelock(PyObject *self, PyObject *on) {
  (void)self;
  /* The truth test can run Python code of the object, and that code may raise. */
  int truth = PyObject_IsTrue(on);
  if (truth < 0) return NULL;
  if (platform_gate() != NULL) host_bridge_wakelock(truth);
  Py_RETURN_NONE;
}

enum { lifecycle_name_max_bytes = 64 };

PyObject *platform_lifecycle_ack(PyObject *self, PyObject *name) {
  (void)self;
  Py_ssize_t length;
  const char *utf8 = platform_utf8(name, &length);
  if (utf8 == NULL) return NULL;
  /* The bridge gets a NUL-terminated text without a length, so a name with an inner NUL would
     arrive cut short. The limit counts UTF-8 bytes, not characters. */
  if (length < 1 || length > lifecycle_name_max_bytes || memchr(utf8, '\0', (size_t)length) != NULL ||
      platform_gate() == NULL)
    Py_RETURN_FALSE;
  return PyBool_FromLong(host_bridge_lifecycle_ack(utf8) != 0);
}

PyObject *platform_map_key(PyObject *self, PyObject *args) {
  (void)self;
  int key_code, target;
  if (!PyArg_ParseTuple(args, "ii:map_key", &key_code, &target)) return NULL;
  return PyBool_FromLong(platform_gate() != NULL && host_bridge_map_key(key_code, target) != 0);
}

PyObject *platform_pause_audio(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  return PyBool_FromLong(platform_gate() != NULL && host_bridge_set_game_audio_paused(1) != 0);
}

PyObject *platform_resume_audio(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  return PyBool_FromLong(platform_gate() != NULL && host_bridge_set_game_audio_paused(0) != 0);
}

/* Android permissions are not the engine's to query here: every well-formed question answers -1. */
PyObject *platform_check_permission(PyObject *self, PyObject *name) {
  (void)self;
  Py_ssize_t length;
  /* The name is converted only to raise on an unusable argument; its text has no influence on the
     answer. */
  if (platform_utf8(name, &length) == NULL) return NULL;
  return PyLong_FromLong(-1);
}

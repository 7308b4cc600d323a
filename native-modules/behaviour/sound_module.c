/* The sound module: the engine's channels over the set's sound core, each playing a stream read
 * from a Python file object, as the engine's streams are. The decode threads take the GIL for
 * every read, so the set's close must step out of it. */
#include <SDL.h>
#include <string.h>

#include "behaviour_modules.h"
#include "engine_sound_core.h"
#include "ov_renpy_modules/stand_in_sound_core.h"

/* The file object is touched only with the GIL held, from whichever thread reads. */
static PyObject *file_of(SDL_RWops *rw) { return rw->hidden.unknown.data1; }

/* Calls one method of the file and reduces its answer to a number, with -1 for every failure: an
   exception, an answer that is not an int, or an int too large for long long. With args 2 it
   passes a and b; otherwise it passes nothing and ignores both. PyGILState_Ensure works whether or
   not the calling thread already holds the GIL. */
static Sint64 call_for_int(PyObject *file, const char *method, Sint64 a, int b, int args) {
  PyGILState_STATE state = PyGILState_Ensure();
  PyObject *answer = args == 2 ? PyObject_CallMethod(file, method, "Li", (long long)a, b)
                               : PyObject_CallMethod(file, method, NULL);
  Sint64 value = answer != NULL && PyLong_Check(answer) ? PyLong_AsLongLong(answer) : -1;
  Py_XDECREF(answer);
  /* The caller is C code that sees only the number, so the exception ends here; left pending, it
     would surface in some later, unrelated Python call. */
  if (PyErr_Occurred()) {
    PyErr_Clear();
    value = -1;
  }
  PyGILState_Release(state);
  return value;
}

/* The whence values pass straight through because SDL's 0, 1 and 2 mean the same to Python's seek.
   Python's seek must itself answer a non-negative int: one that returns None counts as failed, and
   tell is then not asked. */
static Sint64 stream_seek(SDL_RWops *rw, Sint64 offset, int whence) {
  if (call_for_int(file_of(rw), "seek", offset, whence, 2) < 0) return -1;
  return call_for_int(file_of(rw), "tell", 0, 0, 0);
}

/* Measures by moving to the end and back. At position 100 of a 5000-byte file it seeks to 5000,
   returns to 100 and answers 5000. If the current position cannot be had, the file is not moved
   further and the answer is -1. */
static Sint64 stream_size(SDL_RWops *rw) {
  const Sint64 here = stream_seek(rw, 0, RW_SEEK_CUR);
  const Sint64 end = here < 0 ? -1 : stream_seek(rw, 0, RW_SEEK_END);
  if (here >= 0) stream_seek(rw, here, RW_SEEK_SET);
  return end;
}

static size_t stream_read(SDL_RWops *rw, void *out, size_t size, size_t count) {
  /* A zero size would divide by zero below. Testing count by division keeps size * count from
     overflowing and within the Py_ssize_t that "n" takes. */
  if (size == 0 || count == 0 || count > PY_SSIZE_T_MAX / size) return 0;
  PyGILState_STATE state = PyGILState_Ensure();
  PyObject *data = PyObject_CallMethod(file_of(rw), "read", "n", (Py_ssize_t)(size * count));
  size_t whole = 0;
  if (data != NULL && PyBytes_Check(data)) {
    /* A file may answer more than it was asked for: only whole elements of the request. */
    size_t length = (size_t)PyBytes_GET_SIZE(data);
    /* For size 4 and count 10, a reply of 30 bytes gives 7 elements and copies 28 bytes; a reply
       of 50 is cut to 40 and gives 10. The cut keeps memcpy inside the caller's buffer. */
    whole = (length < size * count ? length : size * count) / size;
    memcpy(out, PyBytes_AS_STRING(data), whole * size);
  }
  Py_XDECREF(data);
  /* A read that raised, or that answered something other than bytes, ends as 0 elements, which is
     how SDL 2 reports both an error and the end of a stream. */
  PyErr_Clear();
  PyGILState_Release(state);
  return whole;
}

static size_t stream_write(SDL_RWops *rw, const void *data, size_t size, size_t count) {
  (void)rw, (void)data, (void)size, (void)count;
  return 0;
}

static int stream_close(SDL_RWops *rw) {
  PyGILState_STATE state = PyGILState_Ensure();
  /* Gives back the reference sound_play took. It needs the GIL because it may destroy the file
     object, and it must come before SDL_FreeRW, which frees the struct holding the pointer. */
  Py_DECREF(file_of(rw));
  PyGILState_Release(state);
  SDL_FreeRW(rw);
  return 0;
}

static PyObject *sound_init(PyObject *self, PyObject *args) {
  (void)self;
  int freq, stereo, samples, status, equal_mono, linear_fades;
  if (!PyArg_ParseTuple(args, "iiiiii:init", &freq, &stereo, &samples, &status, &equal_mono, &linear_fades))
    return NULL;
  RPS_init(freq, stereo, samples, status, equal_mono, linear_fades);
  Py_RETURN_NONE;
}

static PyObject *sound_play(PyObject *self, PyObject *args) {
  (void)self;
  int channel;
  PyObject *file;
  const char *name;
  if (!PyArg_ParseTuple(args, "iOs:play", &channel, &file, &name)) return NULL;
  SDL_RWops *rw = SDL_AllocRW();
  if (rw == NULL) return PyErr_NoMemory();
  /* SDL_AllocRW fills in none of the callbacks, so all five are set before the stream is handed
     over. */
  rw->size = stream_size;
  rw->seek = stream_seek;
  rw->read = stream_read;
  rw->write = stream_write;
  rw->close = stream_close;
  rw->type = SDL_RWOPS_UNKNOWN;
  /* The parsed argument is only borrowed for this call, while the stream may be read after it
     returns, so the stream owns a reference until stream_close. */
  Py_INCREF(file);
  rw->hidden.unknown.data1 = file;
  if (RPS_play(channel, rw, name) != 0) {
    PyErr_Format(PyExc_RuntimeError, "channel %d cannot play %s", channel, name);
    return NULL;
  }
  Py_RETURN_NONE;
}

static PyObject *sound_stop(PyObject *self, PyObject *args) {
  (void)self;
  int channel;
  if (!PyArg_ParseTuple(args, "i:stop", &channel)) return NULL;
  RPS_stop(channel);
  Py_RETURN_NONE;
}

static PyObject *sound_periodic(PyObject *self, PyObject *unused) {
  (void)self, (void)unused;
  RPS_periodic();
  Py_RETURN_NONE;
}

static PyObject *sound_quit(PyObject *self, PyObject *unused) {
  (void)self, (void)unused;
  RPS_quit();
  Py_RETURN_NONE;
}

static PyMethodDef sound_methods[] = {
    {"init", sound_init, METH_VARARGS, "Starts the sound core: init(freq, stereo, samples, status, equal_mono, fades)."},
    {"play", sound_play, METH_VARARGS, "Plays a stream read from a file object: play(channel, file, name)."},
    {"stop", sound_stop, METH_VARARGS, "Stops a channel; its stream closes at the next periodic()."},
    {"periodic", sound_periodic, METH_NOARGS, "Closes the streams stopped channels left behind."},
    {"quit", sound_quit, METH_NOARGS, "Stops every channel and closes the device."},
    {NULL, NULL, 0, NULL},
};

/* The -1 says the module keeps its state in globals, so it has no per-module state to allocate. */
static struct PyModuleDef sound_definition = {
    PyModuleDef_HEAD_INIT, NULL, "Stands in for the engine's sound module over the set's sound core.", -1,
    sound_methods, NULL, NULL, NULL, NULL,
};

PyObject *ov_behaviour_sound_module(const char *name) {
  sound_definition.m_name = name;
  return PyModule_Create(&sound_definition);
}

/* The clock of an engine build on SDL 3: milliseconds since the module was made. Engine thread,
 * under the GIL. */
#include "sdl3_behaviour_modules.h"

#include <time.h>

static struct timespec clock_start;

static PyObject *time_get_ticks(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ms = (now.tv_sec - clock_start.tv_sec) * 1000LL + (now.tv_nsec - clock_start.tv_nsec) / 1000000LL;
  return PyLong_FromLongLong(ms);
}

static PyMethodDef time_methods[] = {
    {"get_ticks", time_get_ticks, METH_NOARGS, "Milliseconds since the module was made."},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef time_definition = {
    PyModuleDef_HEAD_INIT, NULL, "Stands in for the engine's clock module.", -1, time_methods, NULL, NULL, NULL, NULL,
};

PyObject *ov_behaviour_sdl3_time_module(const char *name) {
  clock_gettime(CLOCK_MONOTONIC, &clock_start);
  time_definition.m_name = name;
  return PyModule_Create(&time_definition);
}

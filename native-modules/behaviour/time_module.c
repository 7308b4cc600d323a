/* The clock: SDL's millisecond ticks and delay. */
#include <SDL.h>

#include "behaviour_modules.h"
#include "python_compat.h"

/* Gives Python SDL's tick counter and a delay, both listed in the method table that the closing
   macro takes. The delay lets other Python threads run while it sleeps. */
static PyObject *time_get_ticks(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  return ov_behaviour_int((long)SDL_GetTicks());
}

static PyObject *time_delay(PyObject *self, PyObject *args) {
  (void)self;
  int milliseconds = 0;
  if (!PyArg_ParseTuple(args, "i:delay", &milliseconds)) {
    return NULL;
  }
  /* Refused before the cast: as a Uint32, -1 would become 4294967295 milliseconds, a sleep of
     about 49.7 days. */
  if (milliseconds < 0) {
    PyErr_SetString(PyExc_ValueError, "delay must not be negative");
    return NULL;
  }
  Py_BEGIN_ALLOW_THREADS
  SDL_Delay((Uint32)milliseconds);
  Py_END_ALLOW_THREADS
  Py_RETURN_NONE;
}

static PyMethodDef time_methods[] = {
    {"get_ticks", time_get_ticks, METH_NOARGS, "Milliseconds since SDL started counting."},
    {"delay", time_delay, METH_VARARGS, "Sleeps for the given milliseconds without holding the GIL."},
    {NULL, NULL, 0, NULL},
};

OV_BEHAVIOUR_MODULE(time, "Stands in for the engine's clock module over SDL 2.", time_methods)

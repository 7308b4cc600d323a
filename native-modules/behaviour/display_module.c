/* The display: SDL's video and event subsystems and at most one window. */
#include <SDL.h>

#include "behaviour_modules.h"
#include "python_compat.h"

/* Engine thread, under the GIL: whether init() holds the subsystems, and the open window. */
static int initialised;
/* Non-null only while initialised is 1: set_mode() refuses to open a window before init(), and
   quit() closes it before clearing the flag. */
static SDL_Window *window;

/* The NULL result lets a caller return this call directly. Call it before any other SDL call,
   which could replace the text SDL_GetError() reports. */
static PyObject *raise_sdl_error(const char *what) {
  PyErr_Format(PyExc_RuntimeError, "%s: %s", what, SDL_GetError());
  return NULL;
}

/* Resetting the pointer makes a repeated call do nothing, so quit() and set_mode() can call it
   whether or not a window is open. */
static void close_window(void) {
  if (window != NULL) {
    SDL_DestroyWindow(window);
    window = NULL;
  }
}

static PyObject *display_init(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  /* SDL counts the inits of a subsystem. With the flag, init() called twice still takes one hold,
     which a single quit() gives back. */
  if (!initialised) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      return raise_sdl_error("could not initialise the display");
    }
    initialised = 1;
  }
  Py_RETURN_NONE;
}

static PyObject *display_quit(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  /* The window goes first, while the video subsystem it belongs to is still running. */
  close_window();
  if (initialised) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    initialised = 0;
  }
  Py_RETURN_NONE;
}

static PyObject *display_get_init(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  return PyBool_FromLong(initialised);
}

static PyObject *display_set_mode(PyObject *self, PyObject *args) {
  (void)self;
  int width = 0;
  int height = 0;
  const char *title = "Ren'Py";
  if (!PyArg_ParseTuple(args, "(ii)|s:set_mode", &width, &height, &title)) {
    return NULL;
  }
  /* This check and the next come before close_window(), so a refused call leaves the current
     window open. */
  if (width < 1 || height < 1) {
    PyErr_SetString(PyExc_ValueError, "window size must be at least 1x1");
    return NULL;
  }
  if (!initialised) {
    PyErr_SetString(PyExc_RuntimeError, "the display is not initialised");
    return NULL;
  }
  /* The old window is gone before the new one is tried: if creation fails there is no window at
     all, and get_size() answers None. */
  close_window();
  window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
  if (window == NULL) {
    return raise_sdl_error("could not open the window");
  }
  /* The size SDL reports for the window may differ from the one asked for, so the answer is read
     back. */
  SDL_GetWindowSize(window, &width, &height);
  return Py_BuildValue("(ii)", width, height);
}

static PyObject *display_get_size(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  if (window == NULL) {
    Py_RETURN_NONE;
  }
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window, &width, &height);
  return Py_BuildValue("(ii)", width, height);
}

static PyObject *display_get_driver(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  const char *driver = initialised ? SDL_GetCurrentVideoDriver() : NULL;
  if (driver == NULL) {
    Py_RETURN_NONE;
  }
  return ov_behaviour_str(driver);
}

static PyMethodDef display_methods[] = {
    {"init", display_init, METH_NOARGS, "Initialises SDL's video and event subsystems."},
    {"quit", display_quit, METH_NOARGS, "Closes the window and releases the subsystems init() took."},
    {"get_init", display_get_init, METH_NOARGS, "Tells whether init() holds the subsystems."},
    {"set_mode", display_set_mode, METH_VARARGS, "Opens the window ((width, height)[, title]); answers its size."},
    {"get_size", display_get_size, METH_NOARGS, "The window's size, or None without a window."},
    {"get_driver", display_get_driver, METH_NOARGS, "SDL's current video driver name, or None."},
    {NULL, NULL, 0, NULL},
};

/* Expands to the whole definition of ov_behaviour_display_module(), so no semicolon follows. */
OV_BEHAVIOUR_MODULE(display, "Stands in for the engine's display module over SDL 2: one window.", display_methods)

/* The display over the application's SDL 3 build: its video and events and at most one window.
 * Engine thread, under the GIL, which guards the state here. */
#include "sdl3_behaviour_modules.h"

#include "ov_platform/sdl3.h"

/* Keeps one hold on SDL 3's video and event subsystems and at most one window, both in file-level
   statics. init() must succeed before set_mode() will open a window, and each set_mode() that gets
   that far replaces the previous window. quit() undoes both, window first, and may be called at
   any time. The mask is shared so that what init() takes is exactly what quit() releases. */
#define DISPLAY_SUBSYSTEMS (SDL_INIT_VIDEO | SDL_INIT_EVENTS)

static int initialised;
/* Owned here; NULL when no window is open, including after a failed set_mode(). */
static SDL_Window *window;

static PyObject *raise_sdl_error(const char *what) {
  PyErr_Format(PyExc_RuntimeError, "%s: %s", what, OVRenPySDL3_GetError());
  return NULL;
}

static void close_window(void) {
  if (window != NULL) {
    OVRenPySDL3_DestroyWindow(window);
    window = NULL;
  }
}

static PyObject *display_init(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  if (!initialised) {
    /* The SDL 3 call answers true on success, where SDL 2's answers 0, so the test is the other
       way round from the SDL 2 module. */
    if (!OVRenPySDL3_InitSubSystem(DISPLAY_SUBSYSTEMS)) return raise_sdl_error("could not initialise the display");
    initialised = 1;
  }
  Py_RETURN_NONE;
}

static PyObject *display_quit(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  close_window();
  if (initialised) {
    OVRenPySDL3_QuitSubSystem(DISPLAY_SUBSYSTEMS);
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
  int width = 0, height = 0;
  const char *title = "Ren'Py";
  if (!PyArg_ParseTuple(args, "(ii)|s:set_mode", &width, &height, &title)) return NULL;
  /* Checked before close_window(), and it keeps a window from existing without the hold that
     init() takes. */
  if (!initialised) {
    PyErr_SetString(PyExc_RuntimeError, "the display is not initialised");
    return NULL;
  }
  close_window();
  /* SDL 3 shows a new window unless told to hide it, so flags of 0 are enough; it also takes no
     position. */
  window = OVRenPySDL3_CreateWindow(title, width, height, 0);
  if (window == NULL) return raise_sdl_error("could not open the window");
  OVRenPySDL3_GetWindowSize(window, &width, &height);
  return Py_BuildValue("(ii)", width, height);
}

static PyObject *display_get_driver(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  const char *driver = initialised ? OVRenPySDL3_GetCurrentVideoDriver() : NULL;
  if (driver == NULL) Py_RETURN_NONE;
  return PyUnicode_FromString(driver);
}

static PyMethodDef display_methods[] = {
    {"init", display_init, METH_NOARGS, "Initialises SDL's video and events."},
    {"quit", display_quit, METH_NOARGS, "Closes the window and releases what init() took."},
    {"get_init", display_get_init, METH_NOARGS, "Whether init() holds the subsystems."},
    {"set_mode", display_set_mode, METH_VARARGS, "Opens the window ((width, height)[, title]); its size."},
    {"get_driver", display_get_driver, METH_NOARGS, "SDL's video driver, or None."},
    {NULL, NULL, 0, NULL},
};

/* The size of -1 tells CPython that the module keeps its state in C globals, here initialised and
   window. */
static struct PyModuleDef display_definition = {
    PyModuleDef_HEAD_INIT, NULL, "Stands in for the engine's display module over SDL 3: one window.", -1,
    display_methods, NULL, NULL, NULL, NULL,
};

PyObject *ov_behaviour_sdl3_display_module(const char *name) {
  /* The static definition stores the pointer, not a copy, so the name must stay valid as long as
     the definition is in use. */
  display_definition.m_name = name;
  return PyModule_Create(&display_definition);
}

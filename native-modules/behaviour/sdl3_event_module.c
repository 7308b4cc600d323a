/* The event queue of the application's SDL 3 build: its events as small dicts with a "type" name,
 * "sdl_type" and the fields the engine reads, named as the SDL 2 event module names them. Engine
 * thread, under the GIL. */
#include "sdl3_behaviour_modules.h"
#include "event_fields.h"

#include <string.h>

#include "ov_platform/sdl3.h"

/* Turns SDL 3 events into Python dicts, so that code written for the SDL 2 event dicts can read
   them. Polling and waiting check the event subsystem, fetch one event into a local and give it to
   event_object(), which stores the name from type_name() and the raw number, then has put_fields()
   add the fields for that type. A new kind of event therefore needs a case in both switches: one
   for its name, one for its data. Failures travel up as a nonzero status or NULL with the Python
   exception set. */
static const char *type_name(uint32_t type) {
  switch (type) {
    case SDL_EVENT_QUIT: return "quit";
    case SDL_EVENT_MOUSE_MOTION: return "mousemotion";
    case SDL_EVENT_MOUSE_BUTTON_DOWN: return "mousebuttondown";
    case SDL_EVENT_MOUSE_BUTTON_UP: return "mousebuttonup";
    case SDL_EVENT_MOUSE_WHEEL: return "mousewheel";
    case SDL_EVENT_KEY_DOWN: return "keydown";
    case SDL_EVENT_KEY_UP: return "keyup";
    case SDL_EVENT_TEXT_INPUT: return "textinput";
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN: return "joybuttondown";
    case SDL_EVENT_JOYSTICK_BUTTON_UP: return "joybuttonup";
    case SDL_EVENT_JOYSTICK_AXIS_MOTION: return "joyaxismotion";
    default: return "other";
  }
}

static int put_fields(PyObject *event, const SDL_Event *e) {
  switch (e->type) {
    case SDL_EVENT_MOUSE_MOTION:
      /* SDL 3 reports mouse positions as floats. The cast cuts them to the whole numbers SDL 2
         gives, so 12.7 becomes 12. */
      return ov_event_put(event, "x", PyLong_FromLong((long)e->motion.x)) ||
             ov_event_put(event, "y", PyLong_FromLong((long)e->motion.y));
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
      return ov_event_put(event, "x", PyLong_FromLong((long)e->button.x)) ||
             ov_event_put(event, "y", PyLong_FromLong((long)e->button.y)) ||
             ov_event_put(event, "button", PyLong_FromLong(e->button.button));
    case SDL_EVENT_MOUSE_WHEEL:
      /* Wheel amounts stay floats, because a smooth scroll can move by less than 1 and a cast
         would turn it into 0. */
      return ov_event_put(event, "x", PyFloat_FromDouble(e->wheel.x)) ||
             ov_event_put(event, "y", PyFloat_FromDouble(e->wheel.y));
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
      return ov_event_put(event, "key", PyLong_FromUnsignedLong(e->key.key)) ||
             ov_event_put(event, "scancode", PyLong_FromUnsignedLong(e->key.scancode));
    case SDL_EVENT_TEXT_INPUT:
      /* Decoding copies the text into a Python string at once, so the dict does not depend on
         SDL's buffer. Malformed bytes are replaced rather than raising. */
      return ov_event_put(event, "text",
                          PyUnicode_DecodeUTF8(e->text.text, (Py_ssize_t)strlen(e->text.text), "replace"));
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
    case SDL_EVENT_JOYSTICK_BUTTON_UP:
      return ov_event_put(event, "button", PyLong_FromLong(e->jbutton.button));
    case SDL_EVENT_JOYSTICK_AXIS_MOTION:
      /* The axis value is SDL's signed 16-bit reading, from -32768 to 32767, passed on unscaled. */
      return ov_event_put(event, "axis", PyLong_FromLong(e->jaxis.axis)) ||
             ov_event_put(event, "value", PyLong_FromLong(e->jaxis.value));
    /* Having no extra fields is not an error: a quit event or an "other" one still yields a dict
       with its type and sdl_type. */
    default: return 0;
  }
}

static PyObject *event_object(const SDL_Event *e) {
  PyObject *event = PyDict_New();
  if (event == NULL) return NULL;
  if (ov_event_put(event, "type", PyUnicode_FromString(type_name(e->type))) ||
      ov_event_put(event, "sdl_type", PyLong_FromUnsignedLong(e->type)) || put_fields(event, e)) {
    /* Frees the half-filled dict together with the values it already holds; the exception from the
       failed step stays set for the caller. */
    Py_DECREF(event);
    return NULL;
  }
  return event;
}

/* Without this check an SDL that was never started would look like an empty queue; the caller gets
   a RuntimeError instead of None. */
static int require_events(void) {
  if (OVRenPySDL3_WasInit(SDL_INIT_EVENTS) == 0) {
    PyErr_SetString(PyExc_RuntimeError, "the event system is not initialised");
    return -1;
  }
  return 0;
}

static PyObject *event_poll(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  if (require_events() != 0) return NULL;
  SDL_Event e;
  if (!OVRenPySDL3_PollEvent(&e)) Py_RETURN_NONE;
  return event_object(&e);
}

static PyObject *event_wait(PyObject *self, PyObject *args) {
  (void)self;
  int timeout = 0;
  if (!PyArg_ParseTuple(args, "i:wait", &timeout)) return NULL;
  if (require_events() != 0) return NULL;
  SDL_Event e;
  /* Declared outside the block below because Py_BEGIN_ALLOW_THREADS opens a scope that ends with
     its partner macro. */
  bool got = false;
  /* Other Python threads can run while this one waits. SDL 3 takes a timeout of -1 as waiting
     without limit, so negative values are raised to 0 and the call returns at once. */
  Py_BEGIN_ALLOW_THREADS
  got = OVRenPySDL3_WaitEventTimeout(&e, timeout < 0 ? 0 : timeout);
  Py_END_ALLOW_THREADS
  if (!got) Py_RETURN_NONE;
  return event_object(&e);
}

static PyObject *event_pump(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  if (require_events() != 0) return NULL;
  OVRenPySDL3_PumpEvents();
  Py_RETURN_NONE;
}

static PyMethodDef event_methods[] = {
    {"poll", event_poll, METH_NOARGS, "The next queued event as a dict, or None."},
    {"pump", event_pump, METH_NOARGS, "Gathers pending input into the queue."},
    {"wait", event_wait, METH_VARARGS, "Waits up to the given milliseconds for an event; the dict or None."},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef event_definition = {
    PyModuleDef_HEAD_INIT, NULL, "Stands in for the engine's event module over SDL 3's event queue.", -1,
    event_methods, NULL, NULL, NULL, NULL,
};

PyObject *ov_behaviour_sdl3_event_module(const char *name) {
  /* Must be set before PyModule_Create(), which takes the module's name from the definition. */
  event_definition.m_name = name;
  return PyModule_Create(&event_definition);
}

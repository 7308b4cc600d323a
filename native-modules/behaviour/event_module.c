/* The event queue: SDL 2's events as small dicts with a "type" name, "sdl_type" and the fields
 * the engine reads (position, button, finger, key, text, window event). */
#include <SDL.h>
#include <string.h>

#include "behaviour_modules.h"
#include "event_fields.h"
#include "python_compat.h"

/* Turns SDL 2 events into Python dicts. Polling and waiting first check that SDL's event subsystem
   is up, then take one SDL_Event into a local and pass it to event_object(), which stores the type
   name and number before put_fields() adds what that kind of event carries. Pumping only moves
   input into the queue. The helpers report failure as a nonzero status or NULL with the Python
   exception set, and callers pass it on. The code keeps no state between calls; the queue is SDL's
   own. */
static int put_fields(PyObject *event, const SDL_Event *e) {
  switch (e->type) {
    case SDL_MOUSEMOTION:
      /* The chain stops at the first put that fails and yields 1; 0 means both fields were stored. */
      return ov_event_put(event, "x", ov_behaviour_int(e->motion.x)) ||
             ov_event_put(event, "y", ov_behaviour_int(e->motion.y));
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return ov_event_put(event, "x", ov_behaviour_int(e->button.x)) ||
             ov_event_put(event, "y", ov_behaviour_int(e->button.y)) ||
             ov_event_put(event, "button", ov_behaviour_int(e->button.button));
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      /* SDL 2 gives finger positions as fractions, normally 0 to 1, not pixels, hence floats. The
         finger id is 64 bits wide, so it goes through long long. */
      return ov_event_put(event, "x", PyFloat_FromDouble(e->tfinger.x)) ||
             ov_event_put(event, "y", PyFloat_FromDouble(e->tfinger.y)) ||
             ov_event_put(event, "finger", PyLong_FromLongLong(e->tfinger.fingerId));
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return ov_event_put(event, "key", ov_behaviour_int(e->key.keysym.sym)) ||
             ov_event_put(event, "scancode", ov_behaviour_int(e->key.keysym.scancode));
    case SDL_TEXTINPUT:
      /* With "replace", malformed UTF-8 becomes replacement characters instead of raising and
         losing the event. */
      return ov_event_put(event, "text",
                          PyUnicode_DecodeUTF8(e->text.text, (Py_ssize_t)strlen(e->text.text), "replace"));
    case SDL_WINDOWEVENT:
      return ov_event_put(event, "event", ov_behaviour_int(e->window.event));
    default:
      return 0;
  }
}

static const char *type_name(Uint32 type) {
  switch (type) {
    case SDL_QUIT: return "quit";
    case SDL_MOUSEMOTION: return "mousemotion";
    case SDL_MOUSEBUTTONDOWN: return "mousebuttondown";
    case SDL_MOUSEBUTTONUP: return "mousebuttonup";
    case SDL_FINGERDOWN: return "fingerdown";
    case SDL_FINGERUP: return "fingerup";
    case SDL_FINGERMOTION: return "fingermotion";
    case SDL_KEYDOWN: return "keydown";
    case SDL_KEYUP: return "keyup";
    case SDL_TEXTINPUT: return "textinput";
    case SDL_WINDOWEVENT: return "window";
    /* An unnamed type still reaches the caller: a mouse wheel event arrives as "other" with
       sdl_type 1027 and no further fields. */
    default: return "other";
  }
}

static PyObject *event_object(const SDL_Event *e) {
  PyObject *event = PyDict_New();
  if (event == NULL) {
    return NULL;
  }
  if (ov_event_put(event, "type", ov_behaviour_str(type_name(e->type))) ||
      ov_event_put(event, "sdl_type", ov_behaviour_int((long)e->type)) || put_fields(event, e)) {
    /* Dropping the dict also releases the fields already stored; ov_event_put() has given up its
       own references. */
    Py_DECREF(event);
    return NULL;
  }
  return event;
}

/* Asks SDL itself, not the display module's flag, so it does not matter who started the subsystem.
   On -1 the exception is already set. */
static int require_events(void) {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) {
    PyErr_SetString(PyExc_RuntimeError, "the event system is not initialised");
    return -1;
  }
  return 0;
}

static PyObject *event_poll(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  if (require_events() != 0) {
    return NULL;
  }
  SDL_Event e;
  if (!SDL_PollEvent(&e)) {
    Py_RETURN_NONE;
  }
  return event_object(&e);
}

static PyObject *event_wait(PyObject *self, PyObject *args) {
  (void)self;
  int timeout = 0;
  if (!PyArg_ParseTuple(args, "i:wait", &timeout)) {
    return NULL;
  }
  if (require_events() != 0) {
    return NULL;
  }
  SDL_Event e;
  int got = 0;
  /* The GIL is released so other Python threads run during the wait; only C locals are touched
     until it is taken back. A negative timeout such as -5 becomes 0, which checks the queue
     without waiting. */
  Py_BEGIN_ALLOW_THREADS
  got = SDL_WaitEventTimeout(&e, timeout < 0 ? 0 : timeout);
  Py_END_ALLOW_THREADS
  if (!got) {
    Py_RETURN_NONE;
  }
  return event_object(&e);
}

static PyObject *event_pump(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  if (require_events() != 0) {
    return NULL;
  }
  SDL_PumpEvents();
  Py_RETURN_NONE;
}

static PyMethodDef event_methods[] = {
    {"poll", event_poll, METH_NOARGS, "The next queued event as a dict, or None."},
    {"wait", event_wait, METH_VARARGS, "Waits up to the given milliseconds for an event; the dict or None."},
    {"pump", event_pump, METH_NOARGS, "Gathers pending input into the queue."},
    {NULL, NULL, 0, NULL},
};

OV_BEHAVIOUR_MODULE(event, "Stands in for the engine's event module over SDL 2's event queue.", event_methods)

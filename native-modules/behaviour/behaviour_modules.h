/* The few compiled modules of a set that behave like the engine's: over SDL 2 the display (one
 * window), the event queue and the clock, built for Python 3 and Python 2 sets from the same
 * sources (python_compat.h); for Python 3 sets also the dialogs over the library's dialog backend
 * and the sound channels over the set's sound core and movie decoder. Every other module of a set
 * is an empty stand-in. Each creator makes the module under the dotted name its set gives it
 * (under CPython 2 it registers it under the short name, as a compiled Python 2 module does).
 * All of them run on the engine thread with the GIL held; the GIL guards their state. */
#ifndef OV_BEHAVIOUR_MODULES_H
#define OV_BEHAVIOUR_MODULES_H

#include <Python.h>

PyObject *ov_behaviour_display_module(const char *name);
PyObject *ov_behaviour_event_module(const char *name);
PyObject *ov_behaviour_time_module(const char *name);
PyObject *ov_behaviour_tfd_module(const char *name);
PyObject *ov_behaviour_sound_module(const char *name);

#endif

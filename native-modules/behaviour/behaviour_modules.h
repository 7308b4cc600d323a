/* The few compiled modules of a set that behave like the engine's, for Python 3 builds: over
 * SDL 2 the display (one window), the event queue and the clock; the dialogs over the library's
 * dialog backend; the sound channels over the set's sound core and movie decoder. Every other
 * module of a set is an empty stand-in. Each creator makes the module under the dotted name its
 * set gives it.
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

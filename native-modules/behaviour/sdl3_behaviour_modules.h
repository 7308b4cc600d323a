/* The compiled modules of an engine build on SDL 3 that behave like the engine's pygame layer, over
 * the application's SDL 3 build: the display (one window), the event queue and the clock. Each
 * creator makes the module under the dotted name its set gives it. All of them run on the engine
 * thread with the GIL held; the GIL guards their state. */
#ifndef OV_SDL3_BEHAVIOUR_MODULES_H
#define OV_SDL3_BEHAVIOUR_MODULES_H

#include <Python.h>

PyObject *ov_behaviour_sdl3_display_module(const char *name);
PyObject *ov_behaviour_sdl3_event_module(const char *name);
PyObject *ov_behaviour_sdl3_time_module(const char *name);

#endif

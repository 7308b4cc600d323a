/* The SDL 1.2 layer's entries that the control module and the audio reset call. Only the Python 2
 * substrate is built with the layer (libov_vn_sdl1, a needed library of that substrate), so only
 * its build refers to them. */
#ifndef OV_PYTHONHOST_SDL1_HOST_HOOKS_H
#define OV_PYTHONHOST_SDL1_HOST_HOOKS_H

#include <patchlevel.h>

#if PY_MAJOR_VERSION < 3
#define OV_WITH_SDL1_HOST 1
#include "ov_renpy/sdl1_host.h"
/* The SDL 1.2 core's audio subsystem flag. */
#define OV_SDL1_INIT_AUDIO 0x10u
#else
#define OV_WITH_SDL1_HOST 0
#endif

#endif

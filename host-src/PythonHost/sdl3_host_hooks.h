/* The SDL 3 host shim's two hooks that the control module calls. Only the newest interpreter line
 * is shipped beside that host, so only its build refers to them, and weakly: a process without the
 * host library leaves them null and the callers skip them. */
#ifndef OV_PYTHONHOST_SDL3_HOST_HOOKS_H
#define OV_PYTHONHOST_SDL3_HOST_HOOKS_H

#include <patchlevel.h>

#if PY_VERSION_HEX >= 0x030C0000
#define OV_WITH_SDL3_HOST 1
extern void OVRenPySDL3HostReportFrameViewport(int width, int height, const int viewport[4]) __attribute__((weak));
extern void OVRenPySDL3HostResetAudio(void) __attribute__((weak));
#else
#define OV_WITH_SDL3_HOST 0
#endif

#endif

/* The built-in module "_ov_renpy_platform": the engine's Android platform services, gated by the
 * active platform channel. With no active channel (no session runs) or once the host has asked to
 * exit, the gated services answer neutral values and call nothing. No per-module state. */
#ifndef OV_PYTHONHOST_PLATFORM_MODULE_H
#define OV_PYTHONHOST_PLATFORM_MODULE_H

#include <Python.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Appends the module to the interpreter's built-in table. Once per process, before the
 * interpreter starts, on the engine main thread: the first answer (0, or -1 when the interpreter
 * already runs or the table refused) is kept and given again. */
int register_platform_module(void);

#if PY_MAJOR_VERSION >= 3
PyMODINIT_FUNC PyInit__ov_renpy_platform(void);
#define OV_PLATFORM_MODULE_INIT PyInit__ov_renpy_platform
#else
PyMODINIT_FUNC init_ov_renpy_platform(void);
#define OV_PLATFORM_MODULE_INIT init_ov_renpy_platform
#endif

#ifdef __cplusplus
}
#endif

#endif

/* The built-in module "_ov_renpy_native_control": the engine's one path to the active control
 * channel. It keeps no state of its own; every function finds the process's active channel when
 * it is called, so the module outlives the sessions whose channels come and go. */
#ifndef OV_PYTHONHOST_CONTROL_MODULE_H
#define OV_PYTHONHOST_CONTROL_MODULE_H

#include <Python.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Appends the module to the interpreter's built-in table. Once per process, before the
 * interpreter starts, on the engine main thread: the first answer (0, or -1 when the interpreter
 * already runs or the table refused) is kept and given again. */
int register_control_module(void);

#if PY_MAJOR_VERSION >= 3
PyMODINIT_FUNC PyInit__ov_renpy_native_control(void);
#define OV_CONTROL_MODULE_INIT PyInit__ov_renpy_native_control
#else
PyMODINIT_FUNC init_ov_renpy_native_control(void);
#define OV_CONTROL_MODULE_INIT init_ov_renpy_native_control
#endif

#ifdef __cplusplus
}
#endif

#endif

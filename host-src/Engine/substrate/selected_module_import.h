/* The engine's imports of the bound set's compiled modules, as three functions of the native
 * control module (METH_VARARGS; self unused). They run with the interpreter lock held, on the
 * owner of the claimed set; the created-module cache lives as long as the interpreter.
 *
 *   _initialize_selected_native_module(name, spec=None): the module for name, created once per
 *     process; a multi-phase module is created from its definition and import spec but not executed.
 *   _exec_selected_native_module(module): runs a multi-phase module's execution slots, once per
 *     module object (a later session imports the cached module again); a failure drops it from
 *     the cache so that the next import starts afresh.
 *   _selected_native_module_available(name): True or False. */
#ifndef OV_SUBSTRATE_SELECTED_MODULE_IMPORT_H
#define OV_SUBSTRATE_SELECTED_MODULE_IMPORT_H

#include <Python.h>
#include <stdint.h>

/* Every refusal but a name outside the set. */
#define SELECTED_NATIVE_NOT_ACTIVE_TEXT "selected native-module binding is not active on its owner thread"

#ifdef __cplusplus
extern "C" {
#endif

PyObject *selected_native_module_initialize(PyObject *self, PyObject *args);
PyObject *selected_native_module_exec(PyObject *self, PyObject *args);
PyObject *selected_native_module_available(PyObject *self, PyObject *args);

/* The init function of a member of the bound set made for initializer_abi (1: CPython 2 init<name>,
 * 2: CPython 3 PyInit_<name>); 0, or -1 with ImportError (not a member) or RuntimeError set. */
int selected_native_initializer(const char *name, uint32_t initializer_abi, void (**init)(void));

#ifdef __cplusplus
}
#endif

#endif

/* `_selected_native_module_available`: membership in the bound set, the same for every ABI. */
#include "module_set_binding.h"
#include "ov_renpy/runtime_codes.h"
#include "selected_module_import.h"

PyObject *selected_native_module_available(PyObject *self, PyObject *args) {
  (void)self;
  const char *name;
  if (!PyArg_ParseTuple(args, "s", &name)) return NULL;
  uint32_t initializer_abi;
  void (*init)(void);
  int status = find_selected_native_module(name, &initializer_abi, &init);
  if (status == OV_RENPY_STATUS_OK) Py_RETURN_TRUE;
  if (status == OV_RENPY_STATUS_INPUT_REFUSED) Py_RETURN_FALSE;
  return PyErr_Format(PyExc_RuntimeError, SELECTED_NATIVE_NOT_ACTIVE_TEXT);
}

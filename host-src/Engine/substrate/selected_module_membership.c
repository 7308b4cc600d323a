/* Membership in the bound set and the lookup of a member's initialiser, the same for every ABI. */
#include "module_set_binding.h"
#include "ov_renpy/runtime_codes.h"
#include "selected_module_import.h"

int selected_native_initializer(const char *name, uint32_t initializer_abi, void (**init)(void)) {
  uint32_t found_abi;
  int status = find_selected_native_module(name, &found_abi, init);
  if (status == OV_RENPY_STATUS_INPUT_REFUSED) {
    PyErr_Format(PyExc_ImportError, "selected native module is unavailable: %s", name);
    return -1;
  }
  /* Any status other than success or a refused name ends here, and *init must not be used. */
  if (status != OV_RENPY_STATUS_OK) {
    PyErr_SetString(PyExc_RuntimeError, SELECTED_NATIVE_NOT_ACTIVE_TEXT);
    return -1;
  }
  /* The name may belong to the set and still be made for the other CPython generation. The message
     names the generation asked for, not the one found: a request for 2 reports CPython 3. */
  if (found_abi != initializer_abi || *init == NULL) {
    PyErr_Format(PyExc_RuntimeError, "selected native initializer does not match CPython %d",
                 initializer_abi == 1 ? 2 : 3);
    return -1;
  }
  return 0;
}

PyObject *selected_native_module_available(PyObject *self, PyObject *args) {
  (void)self;
  const char *name;
  if (!PyArg_ParseTuple(args, "s", &name)) return NULL;
  uint32_t initializer_abi;
  void (*init)(void);
  /* The ABI found is not compared, so a name can be available here and still be refused by
     selected_native_initializer. */
  int status = find_selected_native_module(name, &initializer_abi, &init);
  if (status == OV_RENPY_STATUS_OK) Py_RETURN_TRUE;
  if (status == OV_RENPY_STATUS_INPUT_REFUSED) Py_RETURN_FALSE;
  return PyErr_Format(PyExc_RuntimeError, SELECTED_NATIVE_NOT_ACTIVE_TEXT);
}

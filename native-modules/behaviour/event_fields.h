/* What the event modules of both SDL generations share: setting one field of an event dict. */
#ifndef OV_BEHAVIOUR_EVENT_FIELDS_H
#define OV_BEHAVIOUR_EVENT_FIELDS_H

#include <Python.h>

/* Sets dict[key] = value and drops the reference to value; -1 when value is null (its creation
 * failed) or the dict refused it. */
static inline int ov_event_put(PyObject *dict, const char *key, PyObject *value) {
  if (value == NULL) return -1;
  int status = PyDict_SetItemString(dict, key, value);
  Py_DECREF(value);
  return status;
}

#endif

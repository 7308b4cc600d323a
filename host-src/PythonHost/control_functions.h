/* The control module's functions other than the selected-module import (METH_VARARGS or
 * METH_NOARGS; self unused). Interpreter lock held, any thread. */
#ifndef OV_PYTHONHOST_CONTROL_FUNCTIONS_H
#define OV_PYTHONHOST_CONTROL_FUNCTIONS_H

#include <Python.h>

/* control_module.c */
PyObject *control_poll(PyObject *self, PyObject *unused);
PyObject *control_cleanup_media(PyObject *self, PyObject *unused);
PyObject *control_publish_frame_viewport(PyObject *self, PyObject *args);

/* control_publish.c: the publishing functions, each refusing with its one RuntimeError. */
PyObject *control_publish_game_progress(PyObject *self, PyObject *args);
PyObject *control_publish_interaction_state(PyObject *self, PyObject *args);
PyObject *control_notify_skip_blocked_by_unread(PyObject *self, PyObject *unused);
PyObject *control_publish_startup_progress(PyObject *self, PyObject *args);
PyObject *control_publish_runtime_exception(PyObject *self, PyObject *args);

#endif

/* What lets a behaviour module's one source build for CPython 2.7 as well as for CPython 3: the
 * interpreter's own str and int for names and numbers, and the module creator. A CPython 3
 * creator answers a new module from a module definition; a CPython 2 one registers its module
 * through Py_InitModule3 under the short name, as a compiled Python 2 module does (its init<name>
 * answers nothing, and the host's import takes the module from sys.modules), and answers a
 * borrowed reference. */
#ifndef OV_BEHAVIOUR_PYTHON_COMPAT_H
#define OV_BEHAVIOUR_PYTHON_COMPAT_H

#include <Python.h>
#include <string.h>

#if PY_MAJOR_VERSION >= 3

#define ov_behaviour_str PyUnicode_FromString
#define ov_behaviour_int PyLong_FromLong

/* Defines PyObject *ov_behaviour_<kind>_module(const char *name) over the method table. */
#define OV_BEHAVIOUR_MODULE(kind, doc, methods)                                                      \
  static struct PyModuleDef kind##_definition = {PyModuleDef_HEAD_INIT, NULL, doc, -1, methods,      \
                                                 NULL, NULL, NULL, NULL};                            \
  PyObject *ov_behaviour_##kind##_module(const char *name) {                                         \
    kind##_definition.m_name = name;                                                                 \
    return PyModule_Create(&kind##_definition);                                                      \
  }

#else

#define ov_behaviour_str PyString_FromString
#define ov_behaviour_int PyInt_FromLong

static inline const char *ov_behaviour_short_name(const char *name) {
  const char *dot = strrchr(name, '.');
  return dot != NULL ? dot + 1 : name;
}

#define OV_BEHAVIOUR_MODULE(kind, doc, methods)                                                      \
  PyObject *ov_behaviour_##kind##_module(const char *name) {                                         \
    return Py_InitModule3(ov_behaviour_short_name(name), methods, doc);                              \
  }

#endif

#endif

/* Included first by every object of a Python 2 substrate: the few CPython 3 names the shared
 * module sources use, mapped onto CPython 2.7, and the Python 2 adapters (python2_adapters.c) that
 * build modules and the one substrate type without CPython 3's multi-phase module and heap type interfaces. */
#ifndef OV_PYTHON27HOST_PYTHON2_COMPAT_H
#define OV_PYTHON27HOST_PYTHON2_COMPAT_H

#include <Python.h>

#if PY_MAJOR_VERSION < 3
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

static inline void *ov_python2_calloc(size_t count, size_t size) {
  if (size != 0 && count > (size_t)PY_SSIZE_T_MAX / size) return NULL;
  void *memory = PyMem_Malloc(count * size != 0 ? count * size : 1);
  if (memory != NULL) memset(memory, 0, count * size);
  return memory;
}
#define PyMem_Calloc ov_python2_calloc
/* CPython 2's lookup raises nothing; a missing key answers null with no error either way. */
#define PyDict_GetItemWithError(dict, key) PyDict_GetItem((dict), (key))
#define PyDict_GET_SIZE(dict) PyDict_Size(dict)
#define PyUnicode_GetLength(text) PyUnicode_GET_SIZE(text)
#ifndef Py_IS_TYPE
#define Py_IS_TYPE(object, type) (Py_TYPE(object) == (type))
#endif

/* The unicode adapter: a unicode object's default-encoded str bytes and their length (kept alive
 * by the object); any other type raises TypeError "expected a Unicode string". */
const char *ov_python2_unicode_bytes(PyObject *text, Py_ssize_t *length);
#define PyUnicode_AsUTF8AndSize ov_python2_unicode_bytes
#define PyUnicode_AsUTF8(text) ov_python2_unicode_bytes((text), NULL)

/* The module-definition adapter: CPython 2's module initialiser (API version 1013) for a name, a
 * documentation text and a method table; SystemError "invalid Python 2 module definition" when
 * one is missing. The module is registered in sys.modules under its name; a borrowed reference. */
PyObject *ov_python2_module_create(const char *name, const char *doc, PyMethodDef *methods);

/* What the type adapter builds a type from, with the substrate's own slot numbers. */
enum { OV_PYTHON2_SLOT_END = 0, OV_PYTHON2_SLOT_METHODS = 1, OV_PYTHON2_SLOT_NEW = 2 };
typedef struct OvPython2TypeSlot {
  int slot;
  void *pointer;
} OvPython2TypeSlot;
typedef struct OvPython2TypeDefinition {
  const char *name;
  int basicsize;
  int itemsize;
  unsigned long flags;
  OvPython2TypeSlot *slots;
} OvPython2TypeDefinition;
/* The one static type of the process, readied from definition; a new reference, or null with
 * SystemError set. A later call with the same name and basic size answers the same type. */
PyObject *ov_python2_type_create(const OvPython2TypeDefinition *definition);

/* The module-member adapter: adds object under name, taking a new reference for the module. */
int ov_python2_module_add(PyObject *module, const char *name, PyObject *object);

/* A str as its bytes, or a unicode object through the default encoding (its error propagates);
 * anything else raises TypeError with refusal. */
const char *ov_python2_text_bytes(PyObject *text, Py_ssize_t *length, const char *refusal);

#ifdef __cplusplus
}
#endif

#endif
#endif

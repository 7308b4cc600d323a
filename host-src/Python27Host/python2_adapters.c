/*
 * Adapts string access, module creation and type creation to CPython 2.7 for shared module
 * sources. The string functions return pointers into existing Python objects, so callers must keep
 * the text object alive while they use the bytes. Type creation fills one static type object on
 * the first successful call and hands the same object out afterwards, with its name serving as the
 * mark that it is ready.
 */
#include <string.h>

/* Owner thread (the interpreter's), before and after start-up; see python2_compat.h. */
static PyTypeObject substrate_type = {PyVarObject_HEAD_INIT(NULL, 0) .tp_name = NULL};
/* Kept apart from the type's own field so that later requests are compared with the size
   originally asked for. */
static int substrate_type_basicsize;

const char *ov_python2_unicode_bytes(PyObject *text, Py_ssize_t *length) {
  if (text == NULL || !PyUnicode_Check(text)) {
    PyErr_SetString(PyExc_TypeError, "expected a Unicode string");
    return NULL;
  }
  /* The default-encoded str is cached on the unicode object, which keeps the bytes alive. */
  PyObject *encoded = _PyUnicode_AsDefaultEncodedString(text, NULL);
  if (encoded == NULL) return NULL;
  /* A null length is allowed here, but ov_python2_text_bytes needs a valid one. */
  if (length != NULL) *length = PyString_GET_SIZE(encoded);
  return PyString_AS_STRING(encoded);
}

const char *ov_python2_text_bytes(PyObject *text, Py_ssize_t *length, const char *refusal) {
  if (text != NULL && PyString_Check(text)) {
    *length = PyString_GET_SIZE(text);
    return PyString_AS_STRING(text);
  }
  if (text != NULL && PyUnicode_Check(text)) return ov_python2_unicode_bytes(text, length);
  PyErr_SetString(PyExc_TypeError, refusal);
  return NULL;
}

PyObject *ov_python2_module_create(const char *name, const char *doc, PyMethodDef *methods) {
  if (name == NULL || methods == NULL) {
    PyErr_SetString(PyExc_SystemError, "invalid Python 2 module definition");
    return NULL;
  }
  /* CPython keeps pointers into the method table instead of copying it, so the table must outlive
     the module. */
  return Py_InitModule4(name, methods, doc, NULL, PYTHON_API_VERSION);
}

PyObject *ov_python2_type_create(const OvPython2TypeDefinition *definition) {
  if (definition == NULL || definition->name == NULL || definition->basicsize < 16 || definition->itemsize != 0 || definition->slots == NULL) {
    PyErr_SetString(PyExc_SystemError, "invalid Python 2 type definition");
    return NULL;
  }
  if (substrate_type.tp_name != NULL) {
    /* Only name and basic size are compared; different slots or flags in a later definition have
       no effect. */
    if (strcmp(substrate_type.tp_name, definition->name) != 0 || substrate_type_basicsize != definition->basicsize) {
      PyErr_SetString(PyExc_SystemError, "Python 2 type adapter supports one immutable substrate type");
      return NULL;
    }
    Py_INCREF(&substrate_type);
    return (PyObject *)&substrate_type;
  }
  PyMethodDef *methods = NULL;
  newfunc constructor = NULL;
  /* The slots are read before the static type is touched, so an unsupported one leaves it
     unchanged. */
  for (const OvPython2TypeSlot *slot = definition->slots; slot->slot != OV_PYTHON2_SLOT_END; ++slot) {
    if (slot->slot == OV_PYTHON2_SLOT_METHODS) {
      methods = slot->pointer;
    } else if (slot->slot == OV_PYTHON2_SLOT_NEW) {
      constructor = (newfunc)slot->pointer;
    } else {
      PyErr_SetString(PyExc_SystemError, "unsupported Python 2 type slot");
      return NULL;
    }
  }
  substrate_type.tp_name = definition->name;
  substrate_type.tp_basicsize = definition->basicsize;
  substrate_type.tp_itemsize = 0;
  substrate_type.tp_flags = definition->flags;
  substrate_type.tp_methods = methods;
  substrate_type.tp_new = constructor != NULL ? constructor : PyType_GenericNew;
  substrate_type.tp_alloc = PyType_GenericAlloc;
  substrate_type.tp_free = PyObject_Del;
  if (PyType_Ready(&substrate_type) != 0) {
    /* Clearing the name undoes the ready mark, so a later call tries again instead of returning a
       half-built type. */
    substrate_type.tp_name = NULL;
    return NULL;
  }
  substrate_type_basicsize = definition->basicsize;
  Py_INCREF(&substrate_type);
  return (PyObject *)&substrate_type;
}

int ov_python2_module_add(PyObject *module, const char *name, PyObject *object) {
  if (module == NULL || name == NULL || object == NULL) {
    PyErr_SetString(PyExc_SystemError, "invalid Python 2 module member");
    return -1;
  }
  /* PyModule_AddObject takes over a reference only on success. The extra one keeps the caller's
     own intact, and the failure path gives it back. */
  Py_INCREF(object);
  if (PyModule_AddObject(module, name, object) == 0) return 0;
  Py_DECREF(object);
  return -1;
}

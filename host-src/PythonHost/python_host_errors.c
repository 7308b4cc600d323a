/*
 * Turns Python failures into plain text in a caller's buffer and leaves no exception pending.
 * format_python_error reports the raised exception with its innermost source position, and
 * consume_empty_lifecycle_result uses it for calls that raised, while reading other results
 * itself. Both need the interpreter lock.
 */
#include "python_host_state.h"

/* The attribute as UTF-8 text, or null; a failure is cleared. The bytes live in holder. */
static const char *text_attribute(PyObject *object, const char *name, PyObject **holder) {
  *holder = object != NULL ? PyObject_GetAttrString(object, name) : NULL;
  /* The UTF-8 bytes belong to the string object, so the caller must keep holder until the text has
     been used. */
  const char *text = *holder != NULL && PyUnicode_Check(*holder) ? PyUnicode_AsUTF8(*holder) : NULL;
  if (text == NULL) PyErr_Clear();
  return text;
}

/* Consumes the pending exception. A ValueError raised in function run reads like "ValueError: bad
   at /g/a.py:run:12", and parts that cannot be obtained are left out. */
void format_python_error(char *buffer, size_t size) {
  if (!PyErr_Occurred()) {
    python_host_format(buffer, size, "Python execution failed without an exception");
    return;
  }
  PyObject *type = NULL, *value = NULL, *traceback = NULL;
  /* Fetching clears the error indicator and hands over owned references, which may be null;
     normalizing then makes value a real exception instance. */
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback != NULL && value != NULL) PyException_SetTraceback(value, traceback);

  PyObject *type_name_holder = NULL;
  const char *type_name = text_attribute(type, "__name__", &type_name_holder);
  if (type_name == NULL) type_name = "PythonError";
  PyObject *value_text_holder = value != NULL ? PyObject_Str(value) : NULL;
  const char *value_text = value_text_holder != NULL ? PyUnicode_AsUTF8(value_text_holder) : NULL;
  /* An exception's own __str__ can raise; that second error is dropped and the type name stands
     alone. */
  if (value_text == NULL) {
    PyErr_Clear();
    value_text = "";
  }
  /* An exception without a message gives "AssertionError", with no dangling colon. */
  const char *separator = value_text[0] != '\0' ? ": " : "";

  PyObject *last = traceback;
  Py_XINCREF(last);
  /* Walks to the last traceback entry, which is where the exception was raised; the first entry is
     the outermost call. The extra reference taken above lets last be released independently of
     traceback. */
  while (last != NULL) {
    PyObject *next = PyObject_GetAttrString(last, "tb_next");
    if (next == NULL || next == Py_None) {
      Py_XDECREF(next);
      PyErr_Clear();
      break;
    }
    Py_DECREF(last);
    last = next;
  }
  /* Stays -1 when there is no traceback or its line cannot be read, which selects the shortest
     format below. */
  long line = -1;
  PyObject *file_holder = NULL, *function_holder = NULL, *code = NULL;
  const char *file = NULL, *function = NULL;
  if (last != NULL) {
    PyObject *line_object = PyObject_GetAttrString(last, "tb_lineno");
    if (line_object != NULL && PyLong_Check(line_object)) line = PyLong_AsLong(line_object);
    Py_XDECREF(line_object);
    PyErr_Clear();
    PyObject *frame = PyObject_GetAttrString(last, "tb_frame");
    code = frame != NULL ? PyObject_GetAttrString(frame, "f_code") : NULL;
    Py_XDECREF(frame);
    PyErr_Clear();
    file = text_attribute(code, "co_filename", &file_holder);
    function = text_attribute(code, "co_name", &function_holder);
  }
  if (line >= 0 && file != NULL && function != NULL) {
    python_host_format(buffer, size, "%s%s%s at %s:%s:%ld", type_name, separator, value_text, file, function, line);
  } else if (line >= 0) {
    python_host_format(buffer, size, "%s%s%s at line %ld", type_name, separator, value_text, line);
  } else {
    python_host_format(buffer, size, "%s%s%s", type_name, separator, value_text);
  }
  /* Released only after formatting, because the names, the message and the file path all point
     into these objects. */
  Py_XDECREF(file_holder);
  Py_XDECREF(function_holder);
  Py_XDECREF(code);
  Py_XDECREF(last);
  Py_XDECREF(value_text_holder);
  Py_XDECREF(type_name_holder);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  PyErr_Clear();
}

/* Takes over the reference to result. An empty tuple means success; anything else is a failure
   described by its str(), so ('a',) gives false and the text "('a',)". */
bool consume_empty_lifecycle_result(PyObject *result, const char *default_text, char *buffer, size_t size) {
  if (result == NULL) {
    format_python_error(buffer, size);
    return false;
  }
  /* An exact type test: a tuple subclass, even an empty one, counts as a failure. */
  if (Py_IS_TYPE(result, &PyTuple_Type) && PyTuple_GET_SIZE(result) == 0) {
    Py_DECREF(result);
    return true;
  }
  PyObject *text = PyObject_Str(result);
  const char *utf8 = text != NULL ? PyUnicode_AsUTF8(text) : NULL;
  python_host_format(buffer, size, "%s", utf8 != NULL ? utf8 : default_text);
  Py_XDECREF(text);
  Py_DECREF(result);
  PyErr_Clear();
  return false;
}

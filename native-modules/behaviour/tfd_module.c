/* The engine's dialog module: its Python functions call the dialog backend of the library they
 * are in, which asks the Java side through the engine bridge. Texts go in as UTF-8 (None is a
 * null text) and come back as str, or None when the dialog gave no answer. Engine thread, with
 * the GIL held for the whole dialog, as the engine calls it. */
#include <string.h>

#include "behaviour_modules.h"
#include "ov_renpy_modules/tinyfd_backend.h"

static PyObject *text_result(const char *text) {
  if (text == NULL) Py_RETURN_NONE;
  return PyUnicode_DecodeUTF8(text, (Py_ssize_t)strlen(text), "surrogateescape");
}

static PyObject *notify_popup(PyObject *self, PyObject *args) {
  const char *title, *message, *icon;
  (void)self;
  if (!PyArg_ParseTuple(args, "zzz", &title, &message, &icon)) return NULL;
  return PyLong_FromLong(tinyfd_notifyPopup(title, message, icon));
}

static PyObject *message_box(PyObject *self, PyObject *args) {
  const char *title, *message, *dialog_type, *icon;
  int default_button;
  (void)self;
  if (!PyArg_ParseTuple(args, "zzzzi", &title, &message, &dialog_type, &icon, &default_button)) return NULL;
  return PyLong_FromLong(tinyfd_messageBox(title, message, dialog_type, icon, default_button));
}

static PyObject *input_box(PyObject *self, PyObject *args) {
  const char *title, *message, *default_input;
  (void)self;
  if (!PyArg_ParseTuple(args, "zzz", &title, &message, &default_input)) return NULL;
  return text_result(tinyfd_inputBox(title, message, default_input));
}

/* The patterns of a sequence of str, or none for None; *fast keeps their storage alive. */
static int read_patterns(PyObject *sequence, PyObject **fast, const char ***patterns, int *count) {
  *fast = NULL;
  *patterns = NULL;
  *count = 0;
  if (sequence == Py_None) return 1;
  *fast = PySequence_Fast(sequence, "filter patterns must be a sequence of str");
  if (*fast == NULL) return 0;
  Py_ssize_t n = PySequence_Fast_GET_SIZE(*fast);
  if (n > 0x7fff) {
    PyErr_SetString(PyExc_ValueError, "too many filter patterns");
    return 0;
  }
  *patterns = PyMem_New(const char *, (size_t)n + 1);
  if (*patterns == NULL) {
    PyErr_NoMemory();
    return 0;
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    (*patterns)[i] = PyUnicode_AsUTF8(PySequence_Fast_GET_ITEM(*fast, i));
    if ((*patterns)[i] == NULL) return 0;
  }
  *count = (int)n;
  return 1;
}

static PyObject *file_dialog(PyObject *args, int open) {
  const char *title, *default_path, *description;
  PyObject *sequence, *fast;
  const char **patterns;
  int count, multiple = 0;
  int parsed = open ? PyArg_ParseTuple(args, "zzOzp", &title, &default_path, &sequence, &description, &multiple)
                    : PyArg_ParseTuple(args, "zzOz", &title, &default_path, &sequence, &description);
  if (!parsed) return NULL;
  PyObject *result = NULL;
  if (read_patterns(sequence, &fast, &patterns, &count)) {
    result = text_result(open ? tinyfd_openFileDialog(title, default_path, count, patterns, description, multiple)
                              : tinyfd_saveFileDialog(title, default_path, count, patterns, description));
  }
  PyMem_Free(patterns);
  Py_XDECREF(fast);
  return result;
}

static PyObject *save_file_dialog(PyObject *self, PyObject *args) {
  (void)self;
  return file_dialog(args, 0);
}

static PyObject *open_file_dialog(PyObject *self, PyObject *args) {
  (void)self;
  return file_dialog(args, 1);
}

static PyObject *select_folder_dialog(PyObject *self, PyObject *args) {
  const char *title, *default_path;
  (void)self;
  if (!PyArg_ParseTuple(args, "zz", &title, &default_path)) return NULL;
  return text_result(tinyfd_selectFolderDialog(title, default_path));
}

/* (title, default hex or None, default [r, g, b] (any sequence) or None) -> (hex, (r, g, b)) or None. */
static PyObject *color_chooser(PyObject *self, PyObject *args) {
  const char *title, *default_hex;
  PyObject *default_rgb;
  unsigned char initial[3], chosen[3];
  (void)self;
  if (!PyArg_ParseTuple(args, "zzO", &title, &default_hex, &default_rgb)) return NULL;
  if (default_rgb != Py_None) {
    PyObject *values = PySequence_Tuple(default_rgb);
    int parsed = values != NULL && PyArg_ParseTuple(values, "bbb;default colour must be three bytes", &initial[0],
                                                    &initial[1], &initial[2]);
    Py_XDECREF(values);
    if (!parsed) return NULL;
  }
  const char *reply = tinyfd_colorChooser(title, default_hex, default_rgb != Py_None ? initial : NULL, chosen);
  if (reply == NULL) Py_RETURN_NONE;
  return Py_BuildValue("N(iii)", text_result(reply), chosen[0], chosen[1], chosen[2]);
}

static PyMethodDef methods[] = {
    {"tinyfd_notifyPopup", notify_popup, METH_VARARGS, "(title, message, icon) -> int"},
    {"tinyfd_messageBox", message_box, METH_VARARGS, "(title, message, dialog type, icon, default button) -> int"},
    {"tinyfd_inputBox", input_box, METH_VARARGS, "(title, message, default input or None) -> str or None"},
    {"tinyfd_saveFileDialog", save_file_dialog, METH_VARARGS,
     "(title, default path, patterns, description) -> str or None"},
    {"tinyfd_openFileDialog", open_file_dialog, METH_VARARGS,
     "(title, default path, patterns, description, multiple) -> str or None"},
    {"tinyfd_selectFolderDialog", select_folder_dialog, METH_VARARGS, "(title, default path) -> str or None"},
    {"tinyfd_colorChooser", color_chooser, METH_VARARGS,
     "(title, default hex, default rgb) -> (hex, (r, g, b)) or None"},
    {NULL, NULL, 0, NULL},
};

PyObject *ov_behaviour_tfd_module(const char *name) {
  /* One definition per library: a library holds the module under one name. */
  static struct PyModuleDef definition = {PyModuleDef_HEAD_INIT, NULL, "The engine's file and message dialogs.",
                                          -1, methods, NULL, NULL, NULL, NULL};
  definition.m_name = name;
  return PyModule_Create(&definition);
}

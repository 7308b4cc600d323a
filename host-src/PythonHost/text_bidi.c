/* `_bidi_paragraph`: the visual order of one paragraph, its direction resolved from the text. */
#include <fribidi.h>

#include "text_shape_state.h"
#include "text_shaper.h"

/* Takes a paragraph as a sequence of Unicode scalars and returns the scalars in visual order, the
   logical index behind each of them and a flag that is 1 for right-to-left. The entry point bounds
   the length, resolve copies the scalars into plain arrays for FriBidi to reorder, and this
   function turns the arrays into two Python lists. The arrays stay owned by resolve, which frees
   them on success and failure alike. */
static PyObject *paragraph_result(const FriBidiChar *visual, const FriBidiStrIndex *map, Py_ssize_t n, int rtl) {
  PyObject *scalars = PyList_New(n), *indices = PyList_New(n);
  if (scalars == NULL || indices == NULL) goto failed;
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject *scalar = PyLong_FromUnsignedLong(visual[i]), *index = PyLong_FromLong(map[i]);
    /* Either of the two may have been created before the other failed, so both are released with
       the NULL-tolerant form. */
    if (scalar == NULL || index == NULL) {
      Py_XDECREF(scalar);
      Py_XDECREF(index);
      goto failed;
    }
    /* The list takes over the reference. Slots not yet filled are NULL, which the list's release
       accepts when a later item fails. */
    PyList_SET_ITEM(scalars, i, scalar);
    PyList_SET_ITEM(indices, i, index);
  }
  return Py_BuildValue("(NNi)", scalars, indices, rtl);

failed:
  Py_XDECREF(scalars);
  Py_XDECREF(indices);
  return NULL;
}

static PyObject *resolve(PyObject *sequence, Py_ssize_t n) {
  FriBidiChar *logical = PyMem_Malloc((size_t)n * sizeof *logical);
  FriBidiChar *visual = PyMem_Malloc((size_t)n * sizeof *visual);
  FriBidiStrIndex *map = PyMem_Malloc((size_t)n * sizeof *map);
  PyObject *result = NULL;
  if (logical == NULL || visual == NULL || map == NULL) {
    PyErr_NoMemory();
    goto done;
  }
  PyObject **items = PySequence_Fast_ITEMS(sequence);
  for (Py_ssize_t i = 0; i < n; ++i) {
    /* Only int objects convert, so no Python code runs while the items are read. */
    const unsigned long c = PyLong_AsUnsignedLong(items[i]);
    /* The maximum value is also the error return, so only a pending exception tells a failed
       conversion, such as a negative number, from a value. */
    if (c == (unsigned long)-1 && PyErr_Occurred()) goto done;
    /* Surrogates are code points but not scalars, so 0xD800 to 0xDFFF are refused along with
       values above 0x10FFFF. */
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      ovt_value_error("Invalid Unicode scalar.");
      goto done;
    }
    logical[i] = (FriBidiChar)c;
  }
  /* A neutral start lets FriBidi choose the direction from the text and write it back here. */
  FriBidiParType direction = FRIBIDI_PAR_ON;
  /* The map runs from visual position to logical index; the opposite map and the levels are not
     requested. */
  if (fribidi_log2vis(logical, (FriBidiStrIndex)n, &direction, visual, NULL, map, NULL) == 0) {
    ovt_value_error("Unable to resolve paragraph direction.");
    goto done;
  }
  result = paragraph_result(visual, map, n, FRIBIDI_IS_RTL(direction) ? 1 : 0);

done:
  PyMem_Free(logical);
  PyMem_Free(visual);
  PyMem_Free(map);
  return result;
}

PyObject *ovrenpy_bidi_paragraph(PyObject *self, PyObject *args) {
  (void)self;
  static const char not_scalars[] = "Expected Unicode scalar values.";
  static const char paragraph_limit[] = "Paragraph exceeds the scalar limit.";
  PyObject *argument;
  if (!PyArg_ParseTuple(args, "O:_bidi_paragraph", &argument)) return NULL;
  /* Only sequences are taken, and their length is checked before they are copied: an iterator or
   * a huge range is never materialised. */
  if (!PySequence_Check(argument)) {
    PyErr_SetString(PyExc_TypeError, not_scalars);
    return NULL;
  }
  const Py_ssize_t declared = PySequence_Size(argument);
  if (declared < 0) return NULL;
  if (declared < 1 || (size_t)declared > OVT_MAX_SCALARS) return ovt_value_error_result(paragraph_limit);
  PyObject *sequence = PySequence_Fast(argument, not_scalars);
  if (sequence == NULL) return NULL;
  /* The size is taken again from the copy, since a sequence's own length method need not agree
     with what it yields. */
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(sequence);
  PyObject *result =
      n < 1 || (size_t)n > OVT_MAX_SCALARS ? ovt_value_error_result(paragraph_limit) : resolve(sequence, n);
  Py_DECREF(sequence);
  return result;
}

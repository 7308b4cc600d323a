/* The text shaper's arguments as the engine passes them, in a real CPython 3.12: text, size,
 * direction, language, emboldening, slant, outline, face index and font bytes (the real DejaVu
 * faces or bytes from the input), and the coverage, bidi and premultiply functions beside it.
 * Every call answers a result or raises; none may answer null without an exception. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <stdio.h>
#include <stdlib.h>

#include "fuzz_input.h"
#include "text_shaper.h"

/* Made once in LLVMFuzzerInitialize and kept for the whole process; font_from hands out further
   references to them. */
static PyObject *sans, *serif;

static PyObject *read_font(const char *path) {
  FILE *f = fopen(path, "rb");
  if (f == NULL) abort();
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  char *bytes = malloc((size_t)n);
  if (fread(bytes, 1, (size_t)n, f) != (size_t)n) abort();
  fclose(f);
  PyObject *font = PyBytes_FromStringAndSize(bytes, n);
  free(bytes);
  return font;
}

int LLVMFuzzerInitialize(int *argc, char ***argv) {
  (void)argc, (void)argv;
  /* The interpreter must be up before read_font can make bytes objects. The 0 keeps Python from
     installing its signal handlers over the fuzzer's. */
  Py_InitializeEx(0);
  sans = read_font(OV_FUZZ_DEJAVU_SANS);
  serif = read_font(OV_FUZZ_DEJAVU_SERIF);
  return 0;
}

/* The call answered or raised, never both or neither; the exception is dropped. */
static void settle(PyObject *result) {
  /* Takes over the caller's reference to result, so a call's answer can be passed straight in. */
  OV_FUZZ_CHECK((result == NULL) == (PyErr_Occurred() != NULL));
  Py_XDECREF(result);
  PyErr_Clear();
}

/* Answers a new reference the caller must drop: input bytes when choice % 8 is 0, the serif face
   for 1, the sans face for the other six. */
static PyObject *font_from(OvFuzzInput *in, uint8_t choice) {
  if (choice % 8 == 0) {
    /* Asks for up to 2040 bytes, cut to what is left: a byte of 10 asks for 80 but gets 30 when 30
       remain. Later reads start after them. */
    size_t n = ov_fuzz_u8(in) * 8u;
    if (n > in->size) n = in->size;
    PyObject *bytes = PyBytes_FromStringAndSize((const char *)in->data, (Py_ssize_t)n);
    in->data += n, in->size -= n;
    return bytes;
  }
  PyObject *font = choice % 8 == 1 ? serif : sans;
  Py_INCREF(font);
  return font;
}

static PyObject *text_from(OvFuzzInput *in) {
  size_t n;
  char *utf8 = ov_fuzz_text(in, &n);
  /* The cut can split a multi-byte character. UTF-8 decoding then fails, and Latin-1, which
     accepts any byte, gives one character per byte. */
  if (n > 160) n = 160;
  PyObject *text = PyUnicode_DecodeUTF8(utf8, (Py_ssize_t)n, "surrogatepass");
  if (text == NULL) {
    PyErr_Clear();
    text = PyUnicode_DecodeLatin1(utf8, (Py_ssize_t)n, NULL);
  }
  free(utf8);
  return text;
}

static double size_from(OvFuzzInput *in) {
  uint8_t choice = ov_fuzz_u8(in);
  /* Gives 4.0 to 63.0: 125 becomes 9.0. From 200 up the size is raw double bits, so it may be
     negative, infinite or NaN. */
  if (choice < 200) return 4.0 + choice % 60; /* the sizes games use */
  double raw;
  ov_fuzz_take(in, &raw, sizeof raw);
  return raw;
}

/* The order of the reads is the input's format: moving one changes what existing inputs mean. */
static void shape(OvFuzzInput *in) {
  uint8_t choice = ov_fuzz_u8(in), flags = ov_fuzz_u8(in);
  PyObject *font = font_from(in, choice);
  int face = (choice & 0x80) ? (int)(int8_t)ov_fuzz_u8(in) : 0;
  PyObject *text = text_from(in);
  double size = size_from(in);
  static const char *directions[] = {"ltr", "rtl", "auto", "ttb", ""};
  static const char *languages[] = {"en", "he", "ar", "", "x-\xff"};
  const char *direction = directions[ov_fuzz_u8(in) % 5], *language = languages[ov_fuzz_u8(in) % 5];
  /* Signed bytes scaled to -8.0 to 7.9375 here and -32.0 to 31.75 for the outline, so negative
     widths are tried too. */
  double bold = (flags & 1) ? (double)(int8_t)ov_fuzz_u8(in) / 16.0 : 0.0;
  double outline = (flags & 2) ? (double)(int8_t)ov_fuzz_u8(in) / 4.0 : 0.0;
  int italic = (flags & 4) != 0, antialias = (flags & 8) == 0;
  PyObject *fallback = Py_None;
  if (flags & 16) fallback = font_from(in, ov_fuzz_u8(in));
  else Py_INCREF(fallback);
  PyObject *args = Py_BuildValue("(OiOdssdidiO)", font, face, text, size, direction, language, bold, italic, outline,
                                 antialias, fallback);
  /* Null when the last language, which is not valid UTF-8, fails to decode; PyErr_Clear below
     drops that error. */
  if (args != NULL) {
    settle(ovrenpy_shape_text(NULL, args, NULL));
    Py_DECREF(args);
  }
  PyErr_Clear();
  Py_XDECREF(font);
  Py_XDECREF(text);
  Py_XDECREF(fallback);
}

static void coverage(OvFuzzInput *in) {
  PyObject *font = font_from(in, ov_fuzz_u8(in));
  /* The remainder keeps the sign, so the face runs from -2 to 2: -7 gives -1. */
  int face = (int)(int8_t)ov_fuzz_u8(in) % 3;
  PyObject *text = text_from(in);
  PyObject *args = Py_BuildValue("(OiO)", font, face, text);
  if (args != NULL) {
    settle(ovrenpy_font_coverage(NULL, args));
    Py_DECREF(args);
  }
  PyErr_Clear();
  Py_XDECREF(font);
  Py_XDECREF(text);
}

static void bidi(OvFuzzInput *in) {
  size_t count = ov_fuzz_u8(in) % 64;
  PyObject *scalars = PyList_New(0);
  for (size_t i = 0; i < count; ++i) {
    uint32_t raw = ov_fuzz_u32(in);
    /* Mostly real scripts, sometimes any 32-bit value. */
    long value = (raw & 0x80000000u) ? (long)(int32_t)raw : (long)(raw % 0x2000);
    PyObject *item = PyLong_FromLong(value);
    PyList_Append(scalars, item);
    /* PyList_Append took its own reference. */
    Py_DECREF(item);
  }
  PyObject *args = Py_BuildValue("(O)", scalars);
  OV_FUZZ_CHECK(args != NULL);
  settle(ovrenpy_bidi_paragraph(NULL, args));
  Py_DECREF(args);
  Py_DECREF(scalars);
}

static void premultiply(OvFuzzInput *in) {
  int colour[4];
  /* Only bits 0 and 7 of the high byte are kept: low byte 0x10 gives 16, 272 with bit 0 set, or
     -32752 with bit 7 set. */
  for (int i = 0; i < 4; ++i) colour[i] = (int)(int16_t)(ov_fuzz_u8(in) | (ov_fuzz_u8(in) & 0x81) << 8);
  size_t n;
  uint8_t *rgba = ov_fuzz_rest(in, &n);
  /* y# copies the pixels into a bytes object, so rgba stays ours to free. */
  PyObject *args = Py_BuildValue("(y#(iiii))", (const char *)rgba, (Py_ssize_t)n, colour[0], colour[1], colour[2], colour[3]);
  OV_FUZZ_CHECK(args != NULL);
  settle(ovrenpy_premultiply_glyph(NULL, args));
  Py_DECREF(args);
  free(rgba);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  switch (ov_fuzz_u8(&in) % 4) {
    case 0: shape(&in); break;
    case 1: coverage(&in); break;
    case 2: bidi(&in); break;
    default: premultiply(&in); break;
  }
  /* An exception left pending here would be blamed on the next input. */
  OV_FUZZ_CHECK(!PyErr_Occurred());
  return 0;
}

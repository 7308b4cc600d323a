/*
 * Builds and tears down the state of one shaping call. The library must be opened before a face,
 * and the state's size must be set before a face is opened for shaping; loading the text depends
 * on neither. Each step stores what it acquires in the state at once and undoes nothing when it
 * fails, so one ovt_shape_state_clear releases whatever a partly completed sequence left behind.
 */
#include "text_shape_state.h"

#include <math.h>
#include <string.h>

#include <hb-ft.h>

int ovt_value_error(const char *text) {
  PyErr_SetString(PyExc_ValueError, text);
  return -1;
}

PyObject *ovt_value_error_result(const char *text) {
  PyErr_SetString(PyExc_ValueError, text);
  return NULL;
}

void ovt_shape_state_clear(OVTShapeState *state) {
  /* HarfBuzz fonts hold a reference on their face: they go first, the library last. */
  for (int i = 0; i < OVT_FONTS; ++i) {
    if (state->fonts[i] != NULL) hb_font_destroy(state->fonts[i]);
    if (state->faces[i] != NULL) FT_Done_Face(state->faces[i]);
  }
  if (state->stroker != NULL) FT_Stroker_Done(state->stroker);
  if (state->library != NULL) FT_Done_FreeType(state->library);
  PyMem_Free(state->scalars);
  PyMem_Free(state->scripts);
  PyMem_Free(state->cluster_ends);
  PyMem_Free(state->marks);
  Py_XDECREF(state->glyphs);
  for (int i = 0; i < OVT_GLYPH_KEYS; ++i) Py_XDECREF(state->keys[i]);
  /* Zeroed pointers leave a repeated clear with nothing to release. */
  memset(state, 0, sizeof *state);
}

/* U+0000 is refused along with the surrogates and values above U+10FFFF. */
static int scalar_valid(Py_UCS4 c) { return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

#if PY_MAJOR_VERSION < 3

/* CPython 2 has no UCS4 copy: the text goes through its UTF-32 codec, whose output starts with
 * the byte-order mark in native order. */
static int load_utf32(PyObject *text, uint32_t *scalars, uint32_t count) {
  PyObject *encoded = PyUnicode_AsUTF32String(text);
  if (encoded == NULL) return -1;
  const char *bytes = PyString_AS_STRING(encoded);
  uint32_t mark;
  int status = 0;
  /* The mark takes one extra unit, so 3 scalars must encode to exactly 16 bytes; any other length
     is refused before the copy. */
  if ((size_t)PyString_GET_SIZE(encoded) != ((size_t)count + 1u) * 4u ||
      (memcpy(&mark, bytes, 4), mark != 0xFEFFu)) {
    status = ovt_value_error("Text contains an invalid Unicode scalar.");
  } else {
    memcpy(scalars, bytes + 4, (size_t)count * 4u);
  }
  Py_DECREF(encoded);
  return status;
}
#endif

int ovt_load_text(OVTShapeState *state, PyObject *text) {
  if (!PyUnicode_Check(text)) return ovt_value_error("Text shaping requires Unicode text.");
  /* The length is checked before anything is copied, so an oversized text costs nothing. The
   * scalars are read as they are: a lone surrogate gets the shaper's own refusal below. */
  const Py_ssize_t length = PyUnicode_GetLength(text);
  if (length < 0) return -1;
  if ((size_t)length > OVT_MAX_SCALARS) return ovt_value_error(OVT_TEXT_LIMIT_MESSAGE);
  const uint32_t count = (uint32_t)length;
  /* The extra zeroed entry gives even an empty text a real buffer and ends the scalars with a 0. */
  state->scalars = PyMem_Calloc(count + 1u, sizeof(uint32_t));
  state->scripts = PyMem_Calloc(count + 1u, sizeof(uint32_t));
  if (state->scalars == NULL || state->scripts == NULL) {
    PyErr_NoMemory();
    return -1;
  }
#if PY_MAJOR_VERSION < 3
  if (count > 0 && load_utf32(text, state->scalars, count) != 0) return -1;
#else
  if (count > 0 && PyUnicode_AsUCS4(text, (Py_UCS4 *)state->scalars, count + 1u, 0) == NULL) return -1;
#endif
  for (uint32_t i = 0; i < count; ++i)
    if (!scalar_valid(state->scalars[i])) return ovt_value_error("Text contains an invalid Unicode scalar.");
  /* Set only after every scalar has passed, so a refused text leaves the count as it was. */
  state->count = count;
  return 0;
}

int ovt_open_library(OVTShapeState *state) {
  if (FT_Init_FreeType(&state->library) != 0) {
    /* Keeps the clear from passing a failed library to FT_Done_FreeType. */
    state->library = NULL;
    return ovt_value_error("FreeType could not initialize.");
  }
  return 0;
}

int ovt_open_face(OVTShapeState *state, int slot, PyObject *font, int face_index, int for_shaping) {
  if (!PyBytes_Check(font)) return ovt_value_error("Font data must be bytes.");
  const Py_ssize_t length = PyBytes_GET_SIZE(font);
  if (length < 1 || (size_t)length > OVT_MAX_FONT_BYTES || face_index < 0)
    return ovt_value_error(OVT_FONT_LIMIT_MESSAGE);
  FT_Face face = NULL;
  if (FT_New_Memory_Face(state->library, (const FT_Byte *)PyBytes_AS_STRING(font), (FT_Long)length, face_index,
                         &face) != 0)
    return ovt_value_error("The selected font face could not be opened.");
  /* Stored before the remaining checks, so the clear also closes a face that they refuse. */
  state->faces[slot] = face;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
    return ovt_value_error("The selected font has no Unicode character map.");
  if (!for_shaping) return 0;
  /* The size is in 26.6 fixed point: 12.5 becomes 800. Zero width copies the height, and zero
     resolutions mean 72 dpi, which makes a point one pixel. */
  if (FT_Set_Char_Size(face, 0, (FT_F26Dot6)llround(state->size * 64.0), 0, 0) != 0)
    return ovt_value_error("The selected font cannot render at this size.");
  /* Made after the sizing because HarfBuzz takes its scale from the face's current size. */
  hb_font_t *hb_font = hb_ft_font_create_referenced(face);
  /* HarfBuzz signals a failed allocation with its shared empty font, not NULL. */
  if (hb_font == NULL || hb_font == hb_font_get_empty()) {
    PyErr_NoMemory();
    return -1;
  }
  state->fonts[slot] = hb_font;
  hb_ft_font_set_load_flags(hb_font, OVT_LOAD_FLAGS);
  return 0;
}

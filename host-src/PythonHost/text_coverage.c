/* `_font_coverage`: which scalars of a text a font's Unicode map can show. */
#include <string.h>

#include "text_shape_state.h"
#include "text_shaper.h"

/* Scalars that never need a glyph of their own: zero-width joiners and spaces, the word joiner,
 * the byte-order mark and the variation selectors. */
static int covered_without_glyph(uint32_t c) {
  return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

static PyObject *coverage_list(const OVTShapeState *state) {
  PyObject *list = PyList_New(state->count);
  if (list == NULL) return NULL;
  for (uint32_t i = 0; i < state->count; ++i) {
    const uint32_t c = state->scalars[i];
    const int covered = covered_without_glyph(c) || FT_Get_Char_Index(state->faces[OVT_PRIMARY], c) != 0;
    PyList_SET_ITEM(list, i, PyBool_FromLong(covered));
  }
  return list;
}

PyObject *ovrenpy_font_coverage(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *font, *text;
  int face_index;
  if (!PyArg_ParseTuple(args, "OiU:_font_coverage", &font, &face_index, &text)) return NULL;
  OVTShapeState state;
  memset(&state, 0, sizeof state);
  PyObject *result = NULL;
  /* The text is checked before the font. */
  if (ovt_load_text(&state, text) == 0 && ovt_open_library(&state) == 0 &&
      ovt_open_face(&state, OVT_PRIMARY, font, face_index, 0) == 0)
    result = coverage_list(&state);
  ovt_shape_state_clear(&state);
  return result;
}

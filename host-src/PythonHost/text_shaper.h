/* The text shaper's four functions of "_ov_renpy_native_control": shaping and rasterising with a
 * fallback font, font coverage, paragraph bidi order and glyph premultiplication. Each call builds
 * its own FreeType, HarfBuzz and FriBidi state and frees it before it returns; nothing is kept
 * between calls. Interpreter lock held for the whole call, any thread. */
#ifndef OV_PYTHONHOST_TEXT_SHAPER_H
#define OV_PYTHONHOST_TEXT_SHAPER_H

#include <Python.h>

#ifdef __cplusplus
extern "C" {
#endif

/* (font_bytes, face_index, text_unicode, size, direction, language, bold=0.0, italic=0, outline=0.0,
 * antialias=1, fallback_bytes=None, fallback_bold=None, fallback_italic=None) -> dict. */
PyObject *ovrenpy_shape_text(PyObject *self, PyObject *args, PyObject *kwargs);
/* (font_bytes, face_index, text) -> list of bools, one per scalar. */
PyObject *ovrenpy_font_coverage(PyObject *self, PyObject *args);
/* (scalars) -> (visual scalars, visual-to-logical indices, 1 when right-to-left). */
PyObject *ovrenpy_bidi_paragraph(PyObject *self, PyObject *args);
/* (rgba bytes, (r, g, b, a)) -> bytes tinted by the colour and premultiplied by alpha. */
PyObject *ovrenpy_premultiply_glyph(PyObject *self, PyObject *args);

#ifdef __cplusplus
}
#endif

#endif

/* The shaping state of one `_shape_text` or `_font_coverage` call, its limits and the steps that
 * fill it. The state is built zeroed on the calling thread's stack, owned by that call alone and
 * released on every exit; no field outlives the call. Every step returns 0, or -1 with a Python
 * exception set. */
#ifndef OV_PYTHONHOST_TEXT_SHAPE_STATE_H
#define OV_PYTHONHOST_TEXT_SHAPE_STATE_H

#include <Python.h>
#include <stdint.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H
#include <hb.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Limits of one call; one rule for every reader of the same input. */
#define OVT_MAX_SCALARS 8192u
#define OVT_MAX_FONT_BYTES 67108864u /* 64 MiB */
#define OVT_MAX_SIZE 512.0
#define OVT_MAX_BOLD 8.0
#define OVT_MAX_OUTLINE 64.0
#define OVT_MAX_LANGUAGE_BYTES 64u
#define OVT_MAX_GLYPHS 32768u /* of one shaping buffer, and of one call */
#define OVT_MAX_BITMAP_EXTENT 4096u
#define OVT_MAX_RGBA_BYTES 33554432u /* 32 MiB */

#define OVT_TEXT_LIMIT_MESSAGE "Text shaping exceeds its character limit."
#define OVT_FONT_LIMIT_MESSAGE "Font data or face index exceeds its limit."
#define OVT_OPTIONS_MESSAGE "Text shaping options exceed their supported range."
#define OVT_GLYPH_LIMIT_MESSAGE "Shaping exceeded its glyph limit."
#define OVT_BITMAP_FORMAT_MESSAGE "The glyph bitmap exceeds its supported format or size."
#define OVT_BITMAP_MEMORY_MESSAGE "Shaping exceeded its bitmap memory limit."

/* FreeType load flags of shaping, measuring and rendering alike. */
#define OVT_LOAD_FLAGS FT_LOAD_FORCE_AUTOHINT

enum { OVT_PRIMARY = 0, OVT_FALLBACK = 1, OVT_FONTS = 2 };

/* Keys of one glyph dict, in their order. */
enum {
  OVT_KEY_GLYPH_ID,
  OVT_KEY_CLUSTER,
  OVT_KEY_CLUSTER_END,
  OVT_KEY_ADVANCE_X,
  OVT_KEY_ADVANCE_Y,
  OVT_KEY_OFFSET_X,
  OVT_KEY_OFFSET_Y,
  OVT_KEY_LEFT,
  OVT_KEY_TOP,
  OVT_KEY_WIDTH,
  OVT_KEY_ROWS,
  OVT_KEY_RGBA,
  OVT_KEY_FONT_INDEX,
  OVT_GLYPH_KEYS
};

typedef struct OVTShapeState {
  FT_Library library;
  FT_Face faces[OVT_FONTS];     /* primary; fallback (absent when none is given) */
  hb_font_t *fonts[OVT_FONTS];  /* made from the faces, shaping only */
  uint32_t *scalars;            /* count + 1 entries */
  uint32_t *scripts;            /* hb_script_t of each scalar, count + 1 entries */
  uint32_t count;               /* 0..OVT_MAX_SCALARS */
  double size;                  /* pixels, both faces */
  double bold[OVT_FONTS];       /* 0 off; any other value switches emboldening on */
  double outline;               /* radius in pixels, 0 none */
  int italic[OVT_FONTS];
  int antialias;                /* 0 renders one-bit glyphs */
  hb_direction_t direction;
  hb_language_t language;
  FT_Stroker stroker;           /* only when outline > 0 */
  uint32_t glyph_count;         /* glyphs appended in this call */
  uint64_t bitmap_bytes;        /* RGBA bytes produced in this call */
  int fallback_used;            /* a glyph of the fallback font was appended */
  PyObject *glyphs;             /* list of glyph dicts in output order */
  PyObject *keys[OVT_GLYPH_KEYS];
  uint32_t *cluster_ends;       /* scratch of the glyph appending step, count + 1 entries */
  uint8_t *marks;               /* scratch of the fallback marking step, count + 1 entries */
} OVTShapeState;

/* Raise ValueError with the text; answer -1, or NULL for a Python function's result. */
int ovt_value_error(const char *text);
PyObject *ovt_value_error_result(const char *text);

/* Frees every object the state holds and zeroes it; safe on a zeroed or partly built state. */
void ovt_shape_state_clear(OVTShapeState *state);

/* Copies the text (a str) into scalars and scripts, checking its length and every scalar. */
int ovt_load_text(OVTShapeState *state, PyObject *text);

/* Creates the call's FreeType library. */
int ovt_open_library(OVTShapeState *state);

/* Opens font bytes (a bytes object kept alive by the caller for the whole call) as face `slot`
 * with its Unicode map; for shaping also sizes it and makes its HarfBuzz font. */
int ovt_open_face(OVTShapeState *state, int slot, PyObject *font, int face_index, int for_shaping);

/* Appends one shaped glyph of font `font_index`: loads, slants, strokes, renders, emboldens and
 * converts it to white RGBA within the call's glyph and bitmap budgets. */
int ovt_append_glyph(OVTShapeState *state, uint32_t font_index, const hb_glyph_info_t *info,
                     const hb_glyph_position_t *position, uint32_t cluster_end);

/* Writes a FreeType bitmap (of a supported pixel mode) as width x rows white RGBA pixels. */
void ovt_bitmap_to_rgba(const FT_Bitmap *bitmap, uint8_t *out);

#ifdef __cplusplus
}
#endif

#endif

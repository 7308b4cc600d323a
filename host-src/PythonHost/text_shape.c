/* `_shape_text`: script runs shaped by HarfBuzz on the primary font, clusters that font cannot show
 * shaped again on the fallback font, every glyph rasterised into the result. */
#include <math.h>
#include <string.h>

#include "text_shape_state.h"
#include "text_shaper.h"

/* Shapes a text into a dict of line metrics and a list of rasterised glyphs. Arguments are parsed
   and checked, the text and fonts are loaded into one state, the text is cut into runs of equal
   script, and each run is shaped on the primary font. Where that font lacks glyphs, the run is cut
   again and its parts are shaped anew on either font. The state owns all that is allocated along
   the way and is cleared once at the end, so a failing step simply returns. */
static const char *const glyph_key_names[OVT_GLYPH_KEYS] = {
    "glyph_id", "cluster", "cluster_end", "advance_x", "advance_y", "offset_x", "offset_y",
    "left",     "top",     "width",       "rows",      "rgba",      "font_index"};

/* Marks of the fallback step, one byte a position of the text. */
enum { MARK_CLUSTER_START = 1, MARK_MISSING = 2 };

/* Script itemisation: marks and neutrals join the script before them, leading neutrals the first
 * real script after them, and a text without any real script is Latin. */
static void ovt_itemize_scripts(OVTShapeState *state) {
  hb_unicode_funcs_t *unicode = hb_unicode_funcs_get_default();
  /* Common stands for "no real script seen yet", which is what the second pass looks for. */
  hb_script_t current = HB_SCRIPT_COMMON;
  for (uint32_t i = 0; i < state->count; ++i) {
    const hb_script_t script = hb_unicode_script(unicode, state->scalars[i]);
    if (script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_COMMON && script != HB_SCRIPT_UNKNOWN) current = script;
    state->scripts[i] = (uint32_t)current;
  }
  /* The second pass runs backwards and fills the leading gap: an opening bracket, a Latin letter,
     a space and a Hebrew letter become Latin, Latin, Latin, Hebrew. Digits alone keep the initial
     value. */
  uint32_t next = (uint32_t)HB_SCRIPT_LATIN;
  for (uint32_t i = state->count; i-- > 0;) {
    if (state->scripts[i] == (uint32_t)HB_SCRIPT_COMMON) state->scripts[i] = next;
    next = state->scripts[i];
  }
}

/* HarfBuzz returns right-to-left glyphs in visual order within a run, so the runs are visited last
   to first to keep that order across the text. Top-to-bottom text goes forwards. */
static int visits_backward(const OVTShapeState *state) { return state->direction == HB_DIRECTION_RTL; }

/* Shapes [a, b) of the text with the neighbouring text as context. Returns the buffer, or NULL with
 * an exception set. */
static hb_buffer_t *ovt_shape_buffer(OVTShapeState *state, uint32_t font_index, uint32_t a, uint32_t b,
                                 hb_script_t script) {
  hb_buffer_t *buffer = hb_buffer_create();
  /* A failed creation returns an inert buffer rather than NULL, so failure has to be asked for;
     destroying that buffer is still valid. */
  if (!hb_buffer_allocation_successful(buffer)) goto no_memory;
  /* The whole text goes in with an offset, so letters at the edge of a run join correctly and
     cluster values index the whole text, not the run. */
  hb_buffer_add_codepoints(buffer, state->scalars, (int)state->count, a, (int)(b - a));
  hb_buffer_set_direction(buffer, state->direction);
  hb_buffer_set_script(buffer, script);
  hb_buffer_set_language(buffer, state->language);
  /* Graphemes stay in one cluster, so a base and its marks are not split when clusters are sent to
     different fonts. */
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
  if (!hb_buffer_allocation_successful(buffer)) goto no_memory;
  hb_shape(state->fonts[font_index], buffer, NULL, 0);
  if (!hb_buffer_allocation_successful(buffer)) goto no_memory;
  if (hb_buffer_get_length(buffer) > OVT_MAX_GLYPHS) {
    hb_buffer_destroy(buffer);
    ovt_value_error(OVT_GLYPH_LIMIT_MESSAGE);
    return NULL;
  }
  return buffer;

no_memory:
  hb_buffer_destroy(buffer);
  PyErr_NoMemory();
  return NULL;
}

/* Appends a shaped item's glyphs, each with the end of the cluster that holds it. */
static int ovt_append_glyphs(OVTShapeState *state, hb_buffer_t *buffer, uint32_t font_index, uint32_t a, uint32_t b) {
  unsigned int length = 0;
  const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(buffer, &length);
  const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(buffer, NULL);
  uint32_t *ends = state->cluster_ends;
  uint8_t *is_cluster = state->marks;
  /* The fallback step's marks of [a, b) are read before its sub-runs are appended; they are not
   * needed once a sub-run is being appended, so the scratch is shared. */
  memset(is_cluster + a, 0, b - a);
  for (unsigned int i = 0; i < length; ++i) {
    /* The cluster is about to index the scratch arrays, so it is checked before the first write. */
    if (infos[i].cluster < a || infos[i].cluster >= b) return ovt_value_error("Invalid shaped cluster boundary.");
    is_cluster[infos[i].cluster] = 1;
  }
  /* Walking back from b, each position gets the start of the next cluster. For [0, 5) with
     clusters at 0 and 2, positions 4 to 2 get 5 and positions 1 and 0 get 2. */
  uint32_t end = b;
  for (uint32_t p = b; p-- > a;) {
    ends[p] = end;
    if (is_cluster[p] || p == a) end = p;
  }
  /* Glyphs that share a cluster share its end, so the caller can map each one to its full stretch
     of source text. */
  for (unsigned int i = 0; i < length; ++i)
    if (ovt_append_glyph(state, font_index, &infos[i], &positions[i], ends[infos[i].cluster]) != 0) return -1;
  return 0;
}

/* Shapes a part on one given font with no further fallback: what the fallback font lacks too is
   appended as its missing glyph. */
static int shape_item(OVTShapeState *state, uint32_t font_index, uint32_t a, uint32_t b, hb_script_t script) {
  hb_buffer_t *buffer = ovt_shape_buffer(state, font_index, a, b, script);
  if (buffer == NULL) return -1;
  const int status = ovt_append_glyphs(state, buffer, font_index, a, b);
  hb_buffer_destroy(buffer);
  return status;
}

static int has_notdef(hb_buffer_t *buffer) {
  unsigned int length = 0;
  const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(buffer, &length);
  /* Glyph 0 is the font's missing-glyph entry. */
  for (unsigned int i = 0; i < length; ++i)
    if (infos[i].codepoint == 0) return 1;
  return 0;
}

/* Sub-run boundaries of [start, end): maximal stretches of equal missing mark. */
typedef struct {
  uint32_t from, to;
  int missing;
} SubRun;

static int ovt_shape_run(OVTShapeState *state, uint32_t start, uint32_t end) {
  /* One script is valid for the whole run, because shape_runs cuts wherever the script changes. */
  const hb_script_t script = (hb_script_t)state->scripts[start];
  hb_buffer_t *buffer = ovt_shape_buffer(state, OVT_PRIMARY, start, end, script);
  if (buffer == NULL) return -1;
  /* The first shaping is used as it stands when nothing is missing or there is no second font to
     try. */
  if (state->fonts[OVT_FALLBACK] == NULL || !has_notdef(buffer)) {
    const int status = ovt_append_glyphs(state, buffer, OVT_PRIMARY, start, end);
    hb_buffer_destroy(buffer);
    return status;
  }

  uint8_t *marks = state->marks;
  memset(marks + start, 0, end - start);
  unsigned int length = 0;
  const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(buffer, &length);
  for (unsigned int i = 0; i < length; ++i) {
    const uint32_t cluster = infos[i].cluster;
    if (cluster < start || cluster >= end) {
      hb_buffer_destroy(buffer);
      return ovt_value_error("Invalid fallback cluster boundary.");
    }
    marks[cluster] |= MARK_CLUSTER_START;
    /* One missing glyph marks its whole cluster, so a base and its accent move to the fallback
       font together. */
    if (infos[i].codepoint == 0) marks[cluster] |= MARK_MISSING;
  }
  /* These glyphs are dropped: every part, including those the primary font can show, is shaped
     again below. */
  hb_buffer_destroy(buffer);

  /* Each position takes the mark of the nearest cluster start at or before it; positions before
   * the first cluster start count as present. The sub-runs are collected first, since appending
   * reuses the marks' scratch. */
  SubRun *runs = PyMem_Malloc((size_t)(end - start) * sizeof *runs);
  if (runs == NULL) {
    PyErr_NoMemory();
    return -1;
  }
  /* Each position opens at most one sub-run, so end - start entries are enough. */
  uint32_t run_count = 0;
  int missing = 0;
  for (uint32_t p = start; p < end; ++p) {
    /* For [0, 5) with clusters at 0, 2 and 4 and only 2 missing, the result is [0, 2) primary, [2,
       4) fallback and [4, 5) primary. */
    if (marks[p] & MARK_CLUSTER_START) missing = (marks[p] & MARK_MISSING) != 0;
    if (run_count > 0 && runs[run_count - 1].missing == missing) {
      runs[run_count - 1].to = p + 1;
    } else {
      runs[run_count++] = (SubRun){p, p + 1, missing};
    }
  }
  int status = 0;
  const int backward = visits_backward(state);
  for (uint32_t n = 0; n < run_count && status == 0; ++n) {
    const SubRun *run = &runs[backward ? run_count - 1 - n : n];
    status = shape_item(state, run->missing ? OVT_FALLBACK : OVT_PRIMARY, run->from, run->to, script);
  }
  PyMem_Free(runs);
  return status;
}

static int shape_runs(OVTShapeState *state) {
  ovt_itemize_scripts(state);
  /* Boundaries of the maximal runs of equal script, visited in reverse for right-to-left text. */
  uint32_t *bounds = PyMem_Malloc(((size_t)state->count + 1u) * sizeof *bounds);
  if (bounds == NULL) {
    PyErr_NoMemory();
    return -1;
  }
  uint32_t run_count = 0;
  for (uint32_t i = 0; i < state->count; ++i)
    if (i == 0 || state->scripts[i] != state->scripts[i - 1]) bounds[run_count++] = i;
  /* The closing bound lets the last run read bounds[r + 1] like the others; this is the extra slot
     allocated above. Three Latin and two Hebrew scalars give 0, 3, 5, and right-to-left text
     shapes [3, 5) first. */
  bounds[run_count] = state->count;
  int status = 0;
  const int backward = visits_backward(state);
  for (uint32_t n = 0; n < run_count && status == 0; ++n) {
    const uint32_t r = backward ? run_count - 1 - n : n;
    status = ovt_shape_run(state, bounds[r], bounds[r + 1]);
  }
  PyMem_Free(bounds);
  return status;
}

/* Both bounds are inclusive; NaN and infinities are refused. */
static int option_in_range(double value, double low, double high) {
  return isfinite(value) && value >= low && value <= high;
}

/* Borrowed from the call's arguments, so valid only while that call runs; nothing here is
   released. */
typedef struct {
  PyObject *font, *text, *fallback;
  int face_index;
  const char *direction, *language;
} ShapeInputs;

static int parse_arguments(PyObject *args, PyObject *kwargs, OVTShapeState *state, ShapeInputs *in) {
  static char *keywords[] = {"font_bytes", "face_index",     "text_unicode",   "size",           "direction",
                             "language",   "bold",           "italic",         "outline",        "antialias",
                             "fallback_bytes", "fallback_bold", "fallback_italic", NULL};
  /* Parsing leaves omitted options untouched, so these initial values are the defaults. */
  double bold = 0.0, outline = 0.0;
  int italic = 0, antialias = 1;
  PyObject *fallback_bold = Py_None, *fallback_italic = Py_None;
  in->fallback = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OiUdss|didiOOO:_shape_text", keywords, &in->font, &in->face_index,
                                   &in->text, &state->size, &in->direction, &in->language, &bold, &italic, &outline,
                                   &antialias, &in->fallback, &fallback_bold, &fallback_italic))
    return -1;
  state->bold[OVT_PRIMARY] = bold;
  /* The fallback font takes over the primary font's style unless its own option is given and is
     not None. */
  state->bold[OVT_FALLBACK] = bold;
  if (fallback_bold != Py_None) {
    state->bold[OVT_FALLBACK] = PyFloat_AsDouble(fallback_bold);
    /* -1.0 is also a legal conversion result, so the exception decides; check_options then refuses
       the negative value. */
    if (state->bold[OVT_FALLBACK] == -1.0 && PyErr_Occurred()) return -1;
  }
  state->italic[OVT_PRIMARY] = italic;
  state->italic[OVT_FALLBACK] = italic;
  if (fallback_italic != Py_None) {
    const int truth = PyObject_IsTrue(fallback_italic);
    if (truth < 0) return -1;
    state->italic[OVT_FALLBACK] = truth;
  }
  state->outline = outline;
  state->antialias = antialias;
  return 0;
}

/* HarfBuzz's own direction parser reads only the first letter, so the text is matched whole here. */
static int direction_known(const char *direction) {
  return strcmp(direction, "ltr") == 0 || strcmp(direction, "rtl") == 0 || strcmp(direction, "ttb") == 0;
}

static int check_options(OVTShapeState *state, const ShapeInputs *in) {
  /* Negative values are refused; a negative zero compares equal to 0 and passes. */
  if (!option_in_range(state->size, 1.0, OVT_MAX_SIZE) || !option_in_range(state->bold[0], 0.0, OVT_MAX_BOLD) ||
      !option_in_range(state->bold[1], 0.0, OVT_MAX_BOLD) || !option_in_range(state->outline, 0.0, OVT_MAX_OUTLINE) ||
      strlen(in->language) > OVT_MAX_LANGUAGE_BYTES || !direction_known(in->direction))
    return ovt_value_error(OVT_OPTIONS_MESSAGE);
  /* Conversion waits until the names have been checked; -1 means the string is NUL-terminated. */
  state->direction = hb_direction_from_string(in->direction, -1);
  state->language = hb_language_from_string(in->language, -1);
  return 0;
}

static int prepare_outputs(OVTShapeState *state) {
  state->cluster_ends = PyMem_Calloc((size_t)state->count + 1u, sizeof(uint32_t));
  state->marks = PyMem_Calloc((size_t)state->count + 1u, 1);
  if (state->cluster_ends == NULL || state->marks == NULL) {
    PyErr_NoMemory();
    return -1;
  }
  state->glyphs = PyList_New(0);
  if (state->glyphs == NULL) return -1;
  /* Glyph dicts pick their keys by the OVT_KEY constants, so the name table must keep the order of
     those constants. */
  for (int i = 0; i < OVT_GLYPH_KEYS; ++i)
    if ((state->keys[i] = PyUnicode_FromString(glyph_key_names[i])) == NULL) return -1;
  return 0;
}

static int open_fonts(OVTShapeState *state, const ShapeInputs *in) {
  if (ovt_open_library(state) != 0) return -1;
  if (ovt_open_face(state, OVT_PRIMARY, in->font, in->face_index, 1) != 0) return -1;
  /* The fallback always uses face 0. Without one its font entry stays NULL, which ovt_shape_run
     tests. */
  if (in->fallback != Py_None && ovt_open_face(state, OVT_FALLBACK, in->fallback, 0, 1) != 0) return -1;
  /* Without an outline the stroker stays NULL, and ovt_append_glyph skips stroking. */
  if (state->outline > 0.0) {
    if (FT_Stroker_New(state->library, &state->stroker) != 0) {
      state->stroker = NULL;
      return ovt_value_error("The font outline could not initialize.");
    }
    /* The radius is in 1/64 pixel: an outline of 1.5 becomes 96. */
    FT_Stroker_Set(state->stroker, (FT_Fixed)llround(state->outline * 64.0), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
  }
  return 0;
}

typedef struct {
  double ascent, descent, height;
} FaceMetrics;

/* Converts from 1/64 pixel and rounds outwards, so no part of a line is cut: an ascender of 12.3
   becomes 13 and a descender of -3.2 becomes -4. */
static FaceMetrics face_metrics(FT_Face face) {
  const FT_Size_Metrics *m = &face->size->metrics;
  return (FaceMetrics){ceil(m->ascender / 64.0), floor(m->descender / 64.0), ceil(m->height / 64.0)};
}

static PyObject *result_dict(OVTShapeState *state) {
  FaceMetrics metrics = face_metrics(state->faces[OVT_PRIMARY]);
  /* A fallback font that supplied no glyph does not change the line metrics. */
  if (state->fallback_used) {
    const FaceMetrics other = face_metrics(state->faces[OVT_FALLBACK]);
    metrics.ascent = fmax(metrics.ascent, other.ascent);
    metrics.descent = fmin(metrics.descent, other.descent);
    metrics.height = fmax(metrics.height, other.height);
  }
  /* The height covers at least the full extent: ascent 13 and descent -4 raise a height of 16 to
     17. */
  metrics.height = fmax(metrics.height, metrics.ascent - metrics.descent);
  return Py_BuildValue("{s:d,s:d,s:d,s:O}", "ascent", metrics.ascent, "descent", metrics.descent, "height",
                       metrics.height, "glyphs", state->glyphs);
}

PyObject *ovrenpy_shape_text(PyObject *self, PyObject *args, PyObject *kwargs) {
  (void)self;
  OVTShapeState state;
  /* Zeroing first lets the final clear run after a failure at any step, when later fields were
     never set. */
  memset(&state, 0, sizeof state);
  ShapeInputs in;
  PyObject *result = NULL;
  /* The chain stops at the first failure, whose exception is passed on. Cheap option checks come
     before the text and fonts are loaded, and shaping needs the output arrays to exist. */
  if (parse_arguments(args, kwargs, &state, &in) == 0 && check_options(&state, &in) == 0 &&
      ovt_load_text(&state, in.text) == 0 && open_fonts(&state, &in) == 0 && prepare_outputs(&state) == 0 &&
      shape_runs(&state) == 0)
    result = result_dict(&state);
  ovt_shape_state_clear(&state);
  return result;
}

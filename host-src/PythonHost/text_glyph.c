/* One shaped glyph, from its FreeType outline to a dict with white RGBA bytes. */
#include "text_shape_state.h"

#include FT_BITMAP_H
#include FT_GLYPH_H

/* Turns one shaped glyph into a dict of metrics and white RGBA bytes and appends it to the state's
   glyph list. The glyph is loaded, slanted, stroked, rasterised and emboldened in that order, then
   checked against the format and memory limits before its pixels are converted. Glyph and byte
   totals live in the state, so those limits cover the whole text and not one glyph. Failures set a
   Python exception and leave through one cleanup path. */
static uint8_t gray_alpha(uint8_t value, unsigned short grays) {
  /* 256 levels already span 0 to 255, and fewer than 2 leave no scale to stretch. */
  if (grays < 2 || grays == 256) return value;
  /* With 5 levels the top value 4 becomes 255 and the middle value 2 becomes 510 / 4 = 127. */
  return (uint8_t)((unsigned)value * 255u / (unsigned)(grays - 1));
}

/* The caller provides width * rows * 4 bytes and has already passed the bitmap through
   supported_bitmap; neither is checked here. Colour is fixed to white and the glyph's shape is
   carried by alpha alone. */
void ovt_bitmap_to_rgba(const FT_Bitmap *bitmap, uint8_t *out) {
  const unsigned width = bitmap->width, rows = bitmap->rows;
  const unsigned stride = (unsigned)(bitmap->pitch < 0 ? -bitmap->pitch : bitmap->pitch);
  for (unsigned j = 0; j < rows; ++j) {
    /* A negative pitch stores the bottom row first. */
    const uint8_t *row = bitmap->buffer + (size_t)(bitmap->pitch < 0 ? rows - 1 - j : j) * stride;
    uint8_t *pixel = out + (size_t)j * width * 4u;
    for (unsigned k = 0; k < width; ++k, pixel += 4) {
      uint8_t alpha;
      switch (bitmap->pixel_mode) {
        case FT_PIXEL_MODE_MONO:
          /* The leftmost pixel is the highest bit: pixel 10 is in byte 1 under the mask 0x80 >> 2
             = 0x20. */
          alpha = (row[k >> 3] & (0x80u >> (k & 7u))) ? 255 : 0;
          break;
        case FT_PIXEL_MODE_GRAY:
          alpha = gray_alpha(row[k], bitmap->num_grays);
          break;
        case FT_PIXEL_MODE_GRAY2:
          /* Four pixels share a byte, highest bits first: pixel 1 is shifted down by 4.
             Multiplying by 85 maps 0 to 3 onto 0 to 255. */
          alpha = (uint8_t)(((row[k >> 2] >> (6u - 2u * (k & 3u))) & 3u) * 85u);
          break;
        case FT_PIXEL_MODE_GRAY4:
          /* Two pixels share a byte, the left one in the high half, and 15 * 17 = 255. */
          alpha = (uint8_t)(((row[k >> 1] >> (4u - 4u * (k & 1u))) & 15u) * 17u);
          break;
        default: /* FT_PIXEL_MODE_BGRA */
          alpha = row[k * 4u + 3u];
          break;
      }
      pixel[0] = pixel[1] = pixel[2] = 255;
      pixel[3] = alpha;
    }
  }
}

static int supported_bitmap(const FT_Bitmap *bitmap) {
  if (bitmap->width > OVT_MAX_BITMAP_EXTENT || bitmap->rows > OVT_MAX_BITMAP_EXTENT) return 0;
  switch (bitmap->pixel_mode) {
    case FT_PIXEL_MODE_MONO:
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_GRAY2:
    case FT_PIXEL_MODE_GRAY4:
    case FT_PIXEL_MODE_BGRA:
      return 1;
    default:
      /* An empty bitmap passes whatever its mode, because the conversion reads no pixel of it. */
      return bitmap->width == 0 || bitmap->rows == 0;
  }
}

/* Stores a new reference under the key; the value reference is taken over, also on failure. */
static int put(PyObject *dict, PyObject *key, PyObject *value) {
  /* A constructor that failed passes its NULL straight in, with its exception already set. */
  if (value == NULL) return -1;
  const int status = PyDict_SetItem(dict, key, value);
  Py_DECREF(value);
  return status;
}

/* Borrowed pointers for a single append_dict call: the bitmap belongs to the glyph or to the bold
   copy, both released right afterwards. */
typedef struct {
  uint32_t font_index;
  const hb_glyph_info_t *info;
  const hb_glyph_position_t *position;
  uint32_t cluster_end;
  double advance_x;
  int left, top;
  const FT_Bitmap *bitmap;
} GlyphOut;

static int append_dict(OVTShapeState *state, const GlyphOut *g) {
  const size_t bytes = (size_t)g->bitmap->width * g->bitmap->rows * 4u;
  PyObject *rgba = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)bytes);
  if (rgba == NULL) return -1;
  if (bytes > 0) ovt_bitmap_to_rgba(g->bitmap, (uint8_t *)PyBytes_AS_STRING(rgba));
  PyObject *dict = PyDict_New();
  if (dict == NULL) {
    Py_DECREF(rgba);
    return -1;
  }
  PyObject *const *k = state->keys;
  const int failed =
      put(dict, k[OVT_KEY_GLYPH_ID], PyLong_FromUnsignedLong(g->info->codepoint)) ||
      put(dict, k[OVT_KEY_CLUSTER], PyLong_FromUnsignedLong(g->info->cluster)) ||
      put(dict, k[OVT_KEY_CLUSTER_END], PyLong_FromUnsignedLong(g->cluster_end)) ||
      put(dict, k[OVT_KEY_ADVANCE_X], PyFloat_FromDouble(g->advance_x)) ||
      put(dict, k[OVT_KEY_ADVANCE_Y], PyFloat_FromDouble(g->position->y_advance / 64.0)) ||
      put(dict, k[OVT_KEY_OFFSET_X], PyFloat_FromDouble(g->position->x_offset / 64.0)) ||
      put(dict, k[OVT_KEY_OFFSET_Y], PyFloat_FromDouble(g->position->y_offset / 64.0)) ||
      put(dict, k[OVT_KEY_LEFT], PyLong_FromLong(g->left)) || put(dict, k[OVT_KEY_TOP], PyLong_FromLong(g->top)) ||
      put(dict, k[OVT_KEY_WIDTH], PyLong_FromUnsignedLong(g->bitmap->width)) ||
      put(dict, k[OVT_KEY_ROWS], PyLong_FromUnsignedLong(g->bitmap->rows)) ||
      put(dict, k[OVT_KEY_RGBA], rgba) || put(dict, k[OVT_KEY_FONT_INDEX], PyLong_FromLong((long)g->font_index)) ||
      PyList_Append(state->glyphs, dict);
  /* The list holds its own reference after a successful append, so the local one is dropped either
     way. */
  Py_DECREF(dict);
  if (failed) return -1;
  /* Set only once the glyph is in the list, because result_dict widens the line metrics to the
     fallback font on this flag. */
  if (g->font_index == OVT_FALLBACK) state->fallback_used = 1;
  return 0;
}

/* 16.16 shear to the right: x' = x + 0.2070 y. */
static const FT_Matrix italic_shear = {0x10000, 13565, 0, 0x10000};

int ovt_append_glyph(OVTShapeState *state, uint32_t font_index, const hb_glyph_info_t *info,
                     const hb_glyph_position_t *position, uint32_t cluster_end) {
  /* Counting before the test admits exactly OVT_MAX_GLYPHS glyphs across all runs of the text. */
  if (++state->glyph_count > OVT_MAX_GLYPHS) return ovt_value_error(OVT_GLYPH_LIMIT_MESSAGE);
  /* Clusters are indices into the whole text, so a valid one satisfies cluster < cluster_end <=
     count. */
  if (cluster_end > state->count || info->cluster >= cluster_end || info->cluster >= state->count)
    return ovt_value_error("HarfBuzz returned an invalid source cluster.");

  FT_Face face = state->faces[font_index];
  FT_Glyph glyph = NULL;
  FT_Bitmap bold_copy;
  /* Initialised before the first jump to done, which releases it whether or not it was used. */
  FT_Bitmap_Init(&bold_copy);
  int status = -1;

  /* FT_Get_Glyph makes a copy apart from the face's slot, so the later steps can alter it and the
     next load does not disturb it. */
  if (FT_Load_Glyph(face, info->codepoint, OVT_LOAD_FLAGS) != 0 || FT_Get_Glyph(face->glyph, &glyph) != 0) {
    glyph = NULL;
    ovt_value_error("The shaped glyph could not be loaded.");
    goto done;
  }
  /* Slanting and stroking need an outline; a glyph that arrives as a bitmap skips both. */
  if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    /* The slant comes before the stroke, so the border keeps an even width instead of being
       sheared too. */
    if (state->italic[font_index] && FT_Glyph_Transform(glyph, (FT_Matrix *)&italic_shear, NULL) != 0) {
      ovt_value_error("The glyph could not be slanted.");
      goto done;
    }
    /* On failure the stroker leaves the glyph in place, so it is still freed below. */
    if (state->stroker != NULL && FT_Glyph_Stroke(&glyph, state->stroker, 1) != 0) {
      ovt_value_error("The glyph outline could not be rendered.");
      goto done;
    }
  }
  if (glyph->format != FT_GLYPH_FORMAT_BITMAP) {
    /* The final 1 frees the outline glyph on success and leaves glyph pointing to the bitmap; on
       failure the old glyph remains for the cleanup. */
    if (FT_Glyph_To_Bitmap(&glyph, state->antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO, NULL, 1) != 0) {
      ovt_value_error("The shaped glyph could not be rasterized.");
      goto done;
    }
    if (glyph->format != FT_GLYPH_FORMAT_BITMAP) {
      ovt_value_error("Unsupported glyph raster format.");
      goto done;
    }
  }
  FT_BitmapGlyph rendered = (FT_BitmapGlyph)glyph;
  const FT_Bitmap *bitmap = &rendered->bitmap;

  /* The bold value only switches emboldening on: its strength is a tenth of the em in pixels. */
  const long strength = state->bold[font_index] != 0.0 ? (long)(face->size->metrics.y_ppem / 10) : 0;
  /* Integer division gives whole pixels: an em of 24 pixels yields 2, and one below 10 yields 0,
     which leaves the glyph unchanged. */
  if (strength != 0 && bitmap->width != 0 && bitmap->rows != 0) {
    /* Emboldening works on a copy, as the original bitmap belongs to the glyph. Only the
       horizontal strength is set, so the height stays. */
    if (FT_Bitmap_Copy(state->library, bitmap, &bold_copy) != 0 ||
        FT_Bitmap_Embolden(state->library, &bold_copy, (FT_Pos)strength * 64, 0) != 0) {
      ovt_value_error("The glyph weight could not be rendered.");
      goto done;
    }
    bitmap = &bold_copy;
  }
  /* Checked after emboldening, which widens the bitmap and could take it over the extent limit. */
  if (!supported_bitmap(bitmap)) {
    ovt_value_error(OVT_BITMAP_FORMAT_MESSAGE);
    goto done;
  }
  const uint64_t bytes = (uint64_t)bitmap->width * bitmap->rows * 4u;
  /* Comparing with the remaining budget avoids a sum that could wrap; the total never passes the
     limit, so the subtraction cannot either. */
  if (bytes > OVT_MAX_RGBA_BYTES - state->bitmap_bytes) {
    ovt_value_error(OVT_BITMAP_MEMORY_MESSAGE);
    goto done;
  }
  state->bitmap_bytes += bytes;

  double advance_x = position->x_advance / 64.0;
  /* The advance grows away from zero by the bold strength, even for a glyph without pixels: 640 /
     64 = 10 with strength 2 becomes 12. A zero advance stays zero. */
  if (advance_x > 0) advance_x += (double)strength;
  else if (advance_x < 0) advance_x -= (double)strength;
  const GlyphOut out = {font_index, info, position, cluster_end, advance_x, rendered->left, rendered->top, bitmap};
  status = append_dict(state, &out);

done:
  FT_Bitmap_Done(state->library, &bold_copy);
  if (glyph != NULL) FT_Done_Glyph(glyph);
  return status;
}

/* `_premultiply_glyph`: white glyph coverage bytes tinted by a colour and premultiplied by alpha. */
#include "text_shape_state.h"
#include "text_shaper.h"

/* Reads the four channels with int conversion; 0 on success. */
static int read_color(PyObject *color, unsigned channels[4]) {
  for (Py_ssize_t i = 0; i < 4; ++i) {
    /* Anything with an integer conversion is accepted, and a float is truncated: 127.9 becomes
       127. */
    PyObject *number = PyNumber_Long(PyTuple_GET_ITEM(color, i));
    if (number == NULL) return -1;
    const long value = PyLong_AsLong(number);
    Py_DECREF(number);
    if (value == -1 && PyErr_Occurred()) return -1;
    if (value < 0 || value > 255) return ovt_value_error("Glyph color is outside RGBA range.");
    channels[i] = (unsigned)value;
  }
  return 0;
}

PyObject *ovrenpy_premultiply_glyph(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *rgba, *color;
  if (!PyArg_ParseTuple(args, "OO:_premultiply_glyph", &rgba, &color)) return NULL;
  if (!PyBytes_Check(rgba) || !PyTuple_Check(color) || PyTuple_GET_SIZE(color) != 4)
    return ovt_value_error_result("Glyph premultiplication requires RGBA bytes and a four-channel color.");
  const Py_ssize_t length = PyBytes_GET_SIZE(rgba);
  if (length % 4 != 0 || (size_t)length > OVT_MAX_RGBA_BYTES)
    return ovt_value_error_result("Glyph premultiplication exceeds its bitmap limit.");
  unsigned c[4];
  /* The colour is converted before the output exists, so a failed conversion leaves nothing to
     release. */
  if (read_color(color, c) != 0) return NULL;
  PyObject *out = PyBytes_FromStringAndSize(NULL, length);
  if (out == NULL) return NULL;
  const uint8_t *src = (const uint8_t *)PyBytes_AS_STRING(rgba);
  uint8_t *dst = (uint8_t *)PyBytes_AS_STRING(out);
  for (Py_ssize_t i = 0; i < length; i += 4) {
    /* Adding 1 keeps full coverage exact: 256 * 128 >> 8 = 128, whereas 255 would give 127. Zero
       coverage still gives 0, since a channel is at most 255. */
    const unsigned a = ((src[i + 3] + 1u) * c[3]) >> 8;
    /* The tint is applied first, then the alpha: white with channel 200 and alpha 128 gives 200 *
       128 / 255 = 100. The result cannot exceed the alpha, as premultiplied colour requires. */
    for (int k = 0; k < 3; ++k) dst[i + k] = (uint8_t)((((src[i + k] + 1u) * c[k]) >> 8) * a / 255u);
    dst[i + 3] = (uint8_t)a;
  }
  return out;
}

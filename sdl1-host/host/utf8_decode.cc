/*
 * Turns UTF-8 bytes into code points in one pass, setting the count only when the whole text is
 * valid.
 */
#include "host/utf8_decode.h"

namespace ov_sdl1 {

bool DecodeUtf8Strict(const uint8_t *text, size_t length, uint32_t *out, size_t *count) {
  size_t n = 0;
  size_t i = 0;
  while (i < length) {
    const uint8_t lead = text[i];
    size_t extra;
    uint32_t value;
    if (lead <= 0x7F) {
      extra = 0;
      // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
      value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      value = lead & 0x07u;
    } else {
      return false;
    }
    // Cannot wrap, since i is below length here.
    if (extra > length - i - 1) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const uint8_t b = text[i + k];
      if (b < 0x80 || b > 0xBF) return false;
      // C3 A9: 3 shifted by six, plus 0x29, gives 0xE9.
      value = (value << 6) | (b & 0x3Fu);
    }
    if ((extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000)) return false;
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    out[n++] = value;
    i += extra + 1;
  }
  *count = n;
  return true;
}

}  // namespace ov_sdl1

/* Well-formed UTF-8 by the table of Unicode 3.9 (Table 3-7, "Well-Formed UTF-8 Byte Sequences"),
 * written from the table's rows rather than from bit arithmetic, as the reference the fuzzers
 * hold the readers' own decoders to. C and C++. */
#ifndef OV_FUZZ_UTF8_REFERENCE_H
#define OV_FUZZ_UTF8_REFERENCE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The length of the well-formed sequence at s[0] (1 to 4) with its scalar in *scalar, or 0 when
 * the bytes there (n of them) do not start one. */
static inline size_t ov_fuzz_utf8_next(const uint8_t *s, size_t n, uint32_t *scalar) {
  if (n == 0) return 0;
  const uint8_t b = s[0];
  size_t len;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b <= 0x7F) len = 1;
  else if (b >= 0xC2 && b <= 0xDF) len = 2;
  else if (b == 0xE0) len = 3, lo = 0xA0;
  else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) len = 3;
  else if (b == 0xED) len = 3, hi = 0x9F;
  else if (b == 0xF0) len = 4, lo = 0x90;
  else if (b >= 0xF1 && b <= 0xF3) len = 4;
  else if (b == 0xF4) len = 4, hi = 0x8F;
  else return 0;
  if (len > n) return 0;
  if (len > 1 && (s[1] < lo || s[1] > hi)) return 0;
  for (size_t k = 2; k < len; ++k)
    if (s[k] < 0x80 || s[k] > 0xBF) return 0;
  static const uint8_t lead_mask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t v = b & lead_mask[len];
  for (size_t k = 1; k < len; ++k) v = v << 6 | (uint32_t)(s[k] & 0x3F);
  *scalar = v;
  return len;
}

/* The scalars of s[0..n) into out (room for n), their count in *count; false when ill-formed. */
static inline int ov_fuzz_utf8_decode(const uint8_t *s, size_t n, uint32_t *out, size_t *count) {
  size_t got = 0;
  for (size_t i = 0; i < n;) {
    uint32_t scalar;
    const size_t len = ov_fuzz_utf8_next(s + i, n - i, &scalar);
    if (len == 0) return 0;
    out[got++] = scalar;
    i += len;
  }
  *count = got;
  return 1;
}

#ifdef __cplusplus
}
#endif

#endif

/*
 * Decides whether a text is acceptable by decoding its UTF-8 one scalar at a time and refusing it
 * at the first malformed sequence or control character. Tabs, line breaks and zero bytes are
 * therefore refused as well.
 */
#include <stddef.h>

#include "media_routing.h"

/* Decodes one scalar at s (n bytes left); answers its length, or 0 when malformed. */
static size_t decode_scalar(const unsigned char *s, size_t n, uint32_t *scalar) {
  unsigned char lead = s[0];
  size_t length;
  uint32_t value, minimum;
  if (lead < 0x80) {
    *scalar = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  if (length > n) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0u) != 0x80u) return 0;
    /* Each continuation byte adds six bits: E2 82 AC gives 2, then 130, then 8364, which is
       U+20AC. */
    value = (value << 6) | (s[i] & 0x3Fu);
  }
  /* Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates (ED A0 80 gives 0xD800) and
     values past the Unicode range (F4 90 80 80 gives 0x110000). */
  if (value < minimum || value > 0x10FFFFu || (value >= 0xD800u && value <= 0xDFFFu)) return 0;
  *scalar = value;
  return length;
}

static bool control_scalar(uint32_t c) { return c < 0x20u || c == 0x7Fu || (c >= 0x80u && c <= 0x9Fu); }

bool runtime_text_acceptable(const char *utf8, uint32_t length) {
  if (utf8 == NULL || length == 0 || length > OV_RENPY_TEXT_MAX_BYTES) return false;
  const unsigned char *s = (const unsigned char *)utf8;
  size_t at = 0;
  while (at < length) {
    uint32_t scalar = 0;
    size_t used = decode_scalar(s + at, length - at, &scalar);
    if (used == 0 || control_scalar(scalar)) return false;
    at += used;
  }
  return true;
}

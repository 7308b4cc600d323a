/* Taking typed fields off a fuzzer's input, front to back. A field the input is too short for
 * reads as zero (or as the empty text), so every input decodes to some case; nothing reads past
 * the input. */
#ifndef OV_FUZZ_INPUT_H
#define OV_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OvFuzzInput {
  const uint8_t *data;
  size_t size;
} OvFuzzInput;

static inline void ov_fuzz_take(OvFuzzInput *in, void *out, size_t n) {
  size_t got = n < in->size ? n : in->size;
  memset(out, 0, n);
  if (got) memcpy(out, in->data, got);
  in->data += got;
  in->size -= got;
}

/* ov_fuzz_u8, ov_fuzz_u32 and ov_fuzz_f32: the next field of that type. */
#define OV_FUZZ_FIELD(name, type)                  \
  static inline type name(OvFuzzInput *in) {       \
    type v;                                        \
    ov_fuzz_take(in, &v, sizeof v);                \
    return v;                                      \
  }
OV_FUZZ_FIELD(ov_fuzz_u8, uint8_t)
OV_FUZZ_FIELD(ov_fuzz_u32, uint32_t)
OV_FUZZ_FIELD(ov_fuzz_f32, float)
#undef OV_FUZZ_FIELD

/* The bytes up to the next NUL (or the end), as a fresh heap copy of exactly that length plus
 * its NUL, so a read past the text is caught; *length receives the byte count. Free it. */
static inline char *ov_fuzz_text(OvFuzzInput *in, size_t *length) {
  const uint8_t *end = (const uint8_t *)memchr(in->data, 0, in->size);
  size_t n = end ? (size_t)(end - in->data) : in->size;
  char *text = (char *)malloc(n + 1);
  if (n) memcpy(text, in->data, n);
  text[n] = '\0';
  in->data += end ? n + 1 : n;
  in->size -= end ? n + 1 : n;
  if (length) *length = n;
  return text;
}

/* The rest of the input as an exact-size heap copy (at least one byte allocated). Free it. */
static inline uint8_t *ov_fuzz_rest(OvFuzzInput *in, size_t *length) {
  uint8_t *copy = (uint8_t *)malloc(in->size ? in->size : 1);
  if (in->size) memcpy(copy, in->data, in->size);
  *length = in->size;
  in->data += in->size;
  in->size = 0;
  return copy;
}

/* Stops the run the way a sanitizer finding does, naming the broken property. */
#define OV_FUZZ_CHECK(condition)                                                      \
  do {                                                                                \
    if (!(condition)) {                                                               \
      fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                        \
    }                                                                                 \
  } while (0)

#ifdef __cplusplus
}
#endif

#endif

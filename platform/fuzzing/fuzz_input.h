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

/* A record's size field as a fuzzer claims it: one short, a longer block, any small count, the
 * null record (OV_FUZZ_NULL_RECORD) or, most often, the record's own size. */
#define OV_FUZZ_NULL_RECORD 0xFFFFFFFFu
static inline uint32_t ov_fuzz_claimed_size(OvFuzzInput *in, uint32_t full) {
  switch (ov_fuzz_u8(in) % 8) {
    case 0: return full - 1;
    case 1: return full + 8;
    case 2: return ov_fuzz_u8(in);
    case 3: return ov_fuzz_u8(in) == 0 ? OV_FUZZ_NULL_RECORD : full;
    default: return full;
  }
}

/* A heap block of exactly `claimed` bytes (at least the size field) holding the record's first
 * bytes, filled past them, with the claimed size in its size field; null for the null record.
 * A reader that goes past what the record claims is caught. Free it. */
static inline void *ov_fuzz_record_block(const void *record, size_t record_size, uint32_t claimed) {
  if (claimed == OV_FUZZ_NULL_RECORD) return NULL;
  size_t block = claimed < 4 ? 4 : claimed;
  unsigned char *copy = (unsigned char *)malloc(block);
  memset(copy, 0x5A, block);
  memcpy(copy, record, block < record_size ? block : record_size);
  memcpy(copy, &claimed, sizeof claimed);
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

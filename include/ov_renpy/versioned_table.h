/* Versioned tables that cross library boundaries: a u32 magic, a u32 version and a size.
 *
 * A magic is four ASCII letters packed with the first letter in the most significant byte, so
 * its bytes in memory read in reverse ("OVAB" is stored as "BAVO"). Readers compare the whole
 * u32. Versions carry the major number in the high 16 bits and the minor in the low 16 bits;
 * readers of a table compare the version for equality. Sizes are checked as "at least", and a
 * table whose size word is a u64 is checked by its low 32 bits (little-endian, so the same
 * u32 at offset 8).
 *
 * Every reader checks through ov_table_check; every writer fills the header through
 * ov_table_fill_header. */
#ifndef OV_RENPY_VERSIONED_TABLE_H
#define OV_RENPY_VERSIONED_TABLE_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OV_FOURCC(a, b, c, d) \
  ((uint32_t)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
              ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

#define OV_VERSION(major, minor) ((uint32_t)(((uint32_t)(major) << 16) | ((uint32_t)(minor) & 0xFFFFu)))
#define OV_VERSION_MAJOR(v) ((uint32_t)(v) >> 16)
#define OV_VERSION_MINOR(v) ((uint32_t)(v) & 0xFFFFu)

/* The common prefix of every versioned table. */
typedef struct OVVersionedHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t size; /* low 32 bits where the table stores a u64 size */
} OVVersionedHeader;

typedef enum OVTableCheck {
  OV_TABLE_OK = 0,
  OV_TABLE_NULL = 1,
  OV_TABLE_BAD_MAGIC = 2,
  OV_TABLE_BAD_VERSION = 3,
  OV_TABLE_TOO_SMALL = 4
} OVTableCheck;

/* Rejects null, then the magic, then the version, then a size below min_size, in that order,
 * so each reader can name what was wrong. The table is read through memcpy: a reader must not
 * assume the writer aligned it. */
static inline OVTableCheck ov_table_check(const void *table, uint32_t magic, uint32_t version,
                                          uint32_t min_size) {
  OVVersionedHeader h;
  if (table == NULL) return OV_TABLE_NULL;
  memcpy(&h, table, sizeof h);
  if (h.magic != magic) return OV_TABLE_BAD_MAGIC;
  if (h.version != version) return OV_TABLE_BAD_VERSION;
  if (h.size < min_size) return OV_TABLE_TOO_SMALL;
  return OV_TABLE_OK;
}

/* Writes magic, version and a u32 size at the start of a table the writer owns. */
static inline void ov_table_fill_header(void *table, uint32_t magic, uint32_t version, uint32_t size) {
  OVVersionedHeader h;
  h.magic = magic;
  h.version = version;
  h.size = size;
  memcpy(table, &h, sizeof h);
}

#ifdef __cplusplus
}
#endif

#endif

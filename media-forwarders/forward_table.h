/* The tables behind a media library's forwarding stubs. Generated per library at build time
 * (forward_table.c beside its forwarding_stubs.S); read by the resolver, which alone writes the
 * slots. None of it is exported: only the stubs are. */
#ifndef OV_MEDIA_FORWARD_TABLE_H
#define OV_MEDIA_FORWARD_TABLE_H

#include <stdint.h>

#include "ov_renpy/layout_assert.h"

#define OV_MEDIA_HIDDEN __attribute__((visibility("hidden")))

/* One forwarded name: read-only data, record k belongs to slot k and stub k. */
typedef struct MediaForwardRecord {
  const char *name;     /* NUL-terminated name the target library exports */
  uint8_t library;      /* index into media_forward_libraries */
  uint8_t reserved[7];  /* zero */
} MediaForwardRecord;

OV_ASSERT_SIZE(MediaForwardRecord, 16);
OV_ASSERT_OFFSET(MediaForwardRecord, name, 0);
OV_ASSERT_OFFSET(MediaForwardRecord, library, 8);

typedef void (*MediaForwardSlot)(void);

/* Target libraries one media library may forward to; the generator refuses more. */
#define OV_MEDIA_FORWARD_MAX_LIBRARIES 8

/* File names of the target libraries, in list order (the names the dynamic loader maps them by). */
extern const char *const media_forward_libraries[] OV_MEDIA_HIDDEN;
extern const uint32_t media_forward_library_count OV_MEDIA_HIDDEN;

extern const MediaForwardRecord media_forward_records[] OV_MEDIA_HIDDEN;
extern const uint32_t media_forward_record_count OV_MEDIA_HIDDEN;

/* Zero-initialised; written once by the resolver while the loader initialises the library (before
 * any importer's code runs), only read afterwards, so no lock. Null means unresolved. */
extern MediaForwardSlot media_forward_slots[] OV_MEDIA_HIDDEN;

/* Where the stub of an unresolved record jumps: says which name was called and aborts. */
__attribute__((noreturn)) void media_forwarders_unresolved(const MediaForwardRecord *record) OV_MEDIA_HIDDEN;

#endif

/* Compile-time layout checks usable from C11 and C++. */
#ifndef OV_RENPY_LAYOUT_ASSERT_H
#define OV_RENPY_LAYOUT_ASSERT_H

#include <stddef.h>

#ifdef __cplusplus
#define OV_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define OV_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define OV_ASSERT_SIZE(type, bytes) OV_STATIC_ASSERT(sizeof(type) == (bytes), #type " size")
#define OV_ASSERT_OFFSET(type, field, off) \
  OV_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")

/* Whether a record whose writer filled `size` bytes holds the whole field: readers take only the
 * fields that the size covers completely, so a size that ends inside a field leaves it absent. */
#define OV_FIELD_END(type, field) (offsetof(type, field) + sizeof(((type *)0)->field))
#define OV_SIZE_COVERS(size, type, field) ((size_t)(size) >= OV_FIELD_END(type, field))

#endif

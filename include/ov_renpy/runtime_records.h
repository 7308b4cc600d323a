/* Fixed-layout records of the runtime interface (x86-64: little-endian, 8-byte pointers, natural
 * alignment). Each begins with a u32 size: the bytes its writer filled. Readers require a minimum,
 * read only what the size covers and ignore the rest; writers fill the full size. Text is UTF-8
 * and NUL-terminated unless a length is passed beside it. Writers keep ownership: a reader copies
 * what it keeps. */
#ifndef OV_RENPY_RUNTIME_RECORDS_H
#define OV_RENPY_RUNTIME_RECORDS_H

#include <stdint.h>

#include "ov_renpy/layout_assert.h"
#include "ov_renpy/runtime_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Written by the engine bridge, validated and copied by the runtime's create. The roots are in
 * this order, not by index; root 9 (adapter resources) reaches the runtime through the host
 * bridge instead. */
typedef struct OVRenPyRuntimeCreateParamsV1 {
  uint32_t size;                 /* 120; accepted from 112 (variant read only from 120) */
  uint32_t version;              /* OV_RENPY_RUNTIME_ABI_VERSION; 1.1 to 1.18 accepted */
  const char *game_root;         /* root 0 */
  const char *save_root;         /* root 1 */
  void *host_view;               /* handed to the media backend's bind; null: no backend bound */
  uint32_t configuration_flags;  /* below 512 */
  uint32_t reserved0;            /* 0 */
  const char *renpy_root;        /* root 2 */
  const char *writable_container_root; /* root 3 */
  const char *cache_root;        /* root 4 */
  const char *log_root;          /* root 5 */
  const char *temporary_root;    /* root 6 */
  uint32_t platform_permissions; /* at most 7 */
  uint32_t reserved1;            /* 0 */
  const char *features;          /* feature list; null or empty: none */
  const char *substrate_root;    /* root 7: the substrate's Python home */
  const char *engine_library_root; /* root 8 */
  const char *variant;           /* screen variant; null or empty: "large pc" */
} OVRenPyRuntimeCreateParamsV1;
#define OV_RENPY_CREATE_PARAMS_MIN_SIZE 112u
#define OV_RENPY_CREATE_PARAMS_VARIANT_SIZE 120u
#define OV_RENPY_DEFAULT_VARIANT "large pc"
OV_ASSERT_SIZE(OVRenPyRuntimeCreateParamsV1, 120);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, version, 4);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, game_root, 8);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, save_root, 16);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, host_view, 24);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, configuration_flags, 32);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, reserved0, 36);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, renpy_root, 40);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, writable_container_root, 48);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, cache_root, 56);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, log_root, 64);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, temporary_root, 72);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, platform_permissions, 80);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, reserved1, 84);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, features, 88);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, substrate_root, 96);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, engine_library_root, 104);
OV_ASSERT_OFFSET(OVRenPyRuntimeCreateParamsV1, variant, 112);

/* Written by the engine bridge; the runtime copies min(size, 56) bytes, so callbacks beyond the
 * given size count as absent. Every callback runs on the host's worker thread, one at a time, in
 * posting order; any may be null. */
typedef struct OVRenPyRuntimeHostCallbacksV1 {
  uint32_t size;     /* 56; create requires at least 32 */
  uint32_t reserved; /* 0, not read */
  void *user;
  void (*state_changed)(void *user, uint32_t state, uint32_t reason);
  void (*log)(void *user, uint32_t level, const char *text); /* text lives only during the call */
  void (*interaction)(void *user, uint32_t flags, uint64_t change_count, uint64_t skip_blocked_count);
  void (*startup_progress)(void *user, uint32_t stage, uint64_t done, uint64_t total, uint32_t flags,
                           uint64_t sequence);
  void (*game_progress)(void *user, uint32_t status, uint64_t seen, uint64_t total, uint64_t sequence);
} OVRenPyRuntimeHostCallbacksV1;
#define OV_RENPY_HOST_CALLBACKS_MIN_SIZE 32u
OV_ASSERT_SIZE(OVRenPyRuntimeHostCallbacksV1, 56);
OV_ASSERT_OFFSET(OVRenPyRuntimeHostCallbacksV1, reserved, 4);
OV_ASSERT_OFFSET(OVRenPyRuntimeHostCallbacksV1, user, 8);
OV_ASSERT_OFFSET(OVRenPyRuntimeHostCallbacksV1, state_changed, 16);
OV_ASSERT_OFFSET(OVRenPyRuntimeHostCallbacksV1, log, 24);
OV_ASSERT_OFFSET(OVRenPyRuntimeHostCallbacksV1, interaction, 32);
OV_ASSERT_OFFSET(OVRenPyRuntimeHostCallbacksV1, startup_progress, 40);
OV_ASSERT_OFFSET(OVRenPyRuntimeHostCallbacksV1, game_progress, 48);

/* Pointer, key and host-command input; written by the engine bridge, routed by the runtime. */
typedef struct OVRenPyInputEventV1 {
  uint32_t size;      /* 40; readers require 40 */
  uint32_t type;      /* OV_RENPY_INPUT_* */
  uint64_t time_ms;   /* carried, not interpreted */
  int32_t pointer_id; /* pointer types: at least 0 */
  float x;            /* pointer types: 0 to 1 across the window */
  float y;            /* pointer types: 0 to 1 down the window */
  int32_t code;       /* keys: SDL scancode 1 to 511; host command: detail; pointers: 0 */
  uint32_t modifiers; /* must be 0: anything else is refused with 5 */
  uint32_t reserved;  /* 0 */
} OVRenPyInputEventV1;
#define OV_RENPY_INPUT_EVENT_SIZE 40u
OV_ASSERT_SIZE(OVRenPyInputEventV1, 40);
OV_ASSERT_OFFSET(OVRenPyInputEventV1, type, 4);
OV_ASSERT_OFFSET(OVRenPyInputEventV1, time_ms, 8);
OV_ASSERT_OFFSET(OVRenPyInputEventV1, pointer_id, 16);
OV_ASSERT_OFFSET(OVRenPyInputEventV1, x, 20);
OV_ASSERT_OFFSET(OVRenPyInputEventV1, y, 24);
OV_ASSERT_OFFSET(OVRenPyInputEventV1, code, 28);
OV_ASSERT_OFFSET(OVRenPyInputEventV1, modifiers, 32);
OV_ASSERT_OFFSET(OVRenPyInputEventV1, reserved, 36);

/* Virtual controllers, relative pointer, mouse buttons, wheel and input reset; written by the
 * engine bridge, consumed by the media backend's extended-input handler. value, x and y must be
 * finite for every type. */
typedef struct OVRenPyExtendedInputEventV1 {
  uint32_t size;    /* at least 40 */
  uint32_t type;    /* OV_RENPY_EXT_* */
  uint64_t time_ms; /* carried, not interpreted */
  int32_t device;   /* types 1 to 4: host controller id, non-zero */
  int32_t control;  /* 3: button 0-14; 4: axis 0-5; 6: mouse button 1-3 */
  float value;      /* 3 and 6: exactly 0 or 1; 4: -1..1 (axes 0-3), 0..1 (4, 5) */
  float x;          /* 5: -1..1 of the window width; 7: horizontal wheel, |x| <= 100 */
  float y;          /* 5: -1..1 of the window height; 7: vertical wheel, |y| <= 100 */
  uint32_t reserved; /* must be 0, else 1 */
} OVRenPyExtendedInputEventV1;
#define OV_RENPY_EXTENDED_INPUT_EVENT_SIZE 40u
OV_ASSERT_SIZE(OVRenPyExtendedInputEventV1, 40);
OV_ASSERT_OFFSET(OVRenPyExtendedInputEventV1, type, 4);
OV_ASSERT_OFFSET(OVRenPyExtendedInputEventV1, time_ms, 8);
OV_ASSERT_OFFSET(OVRenPyExtendedInputEventV1, device, 16);
OV_ASSERT_OFFSET(OVRenPyExtendedInputEventV1, control, 20);
OV_ASSERT_OFFSET(OVRenPyExtendedInputEventV1, value, 24);
OV_ASSERT_OFFSET(OVRenPyExtendedInputEventV1, x, 28);
OV_ASSERT_OFFSET(OVRenPyExtendedInputEventV1, y, 32);
OV_ASSERT_OFFSET(OVRenPyExtendedInputEventV1, reserved, 36);

/* Optional details of a lifecycle call. */
typedef struct OVRenPyLifecycleDetailsV1 {
  uint32_t size;   /* at least 16 */
  uint32_t value;  /* type 9: bit 0 set means audio may resume */
  uint64_t detail; /* types 8 and 9: the audio interruption's sequence number */
} OVRenPyLifecycleDetailsV1;
#define OV_RENPY_LIFECYCLE_DETAILS_SIZE 16u
OV_ASSERT_SIZE(OVRenPyLifecycleDetailsV1, 16);
OV_ASSERT_OFFSET(OVRenPyLifecycleDetailsV1, value, 4);
OV_ASSERT_OFFSET(OVRenPyLifecycleDetailsV1, detail, 8);

/* Surface geometry; written by the engine bridge from the Java surface or a fallback, kept by
 * the media backends. The renderer's viewport travels separately (report_viewport). */
typedef struct OVRenPyHostGeometryV1 {
  uint32_t size;        /* 40; the SDL 2 backend accepts 32 (no orientation) or at least 36 */
  float width;          /* logical; finite, above 0 */
  float height;         /* logical; finite, above 0 */
  float scale;          /* physical pixels per logical unit; finite, above 0 */
  float insets[4];      /* safe-area insets in logical units, 0 when unknown */
  uint32_t orientation; /* the Java side's code; fallback: 4 when width >= height, else 1 */
  uint32_t reserved;    /* 0 */
} OVRenPyHostGeometryV1;
#define OV_RENPY_HOST_GEOMETRY_SIZE 40u
OV_ASSERT_SIZE(OVRenPyHostGeometryV1, 40);
OV_ASSERT_OFFSET(OVRenPyHostGeometryV1, width, 4);
OV_ASSERT_OFFSET(OVRenPyHostGeometryV1, height, 8);
OV_ASSERT_OFFSET(OVRenPyHostGeometryV1, scale, 12);
OV_ASSERT_OFFSET(OVRenPyHostGeometryV1, insets, 16);
OV_ASSERT_OFFSET(OVRenPyHostGeometryV1, orientation, 32);
OV_ASSERT_OFFSET(OVRenPyHostGeometryV1, reserved, 36);

/* The caller sets size; the runtime fills the rest. */
typedef struct OVRenPyInteractionStateV1 {
  uint32_t size;               /* at least 32 */
  uint32_t flags;              /* current interaction flags */
  uint64_t change_count;       /* how often the flags changed */
  uint64_t skip_blocked_count; /* skips blocked by unread text */
  uint64_t presented_frames;   /* frames counted by the viewport report */
} OVRenPyInteractionStateV1;
#define OV_RENPY_INTERACTION_STATE_SIZE 32u
OV_ASSERT_SIZE(OVRenPyInteractionStateV1, 32);
OV_ASSERT_OFFSET(OVRenPyInteractionStateV1, flags, 4);
OV_ASSERT_OFFSET(OVRenPyInteractionStateV1, change_count, 8);
OV_ASSERT_OFFSET(OVRenPyInteractionStateV1, skip_blocked_count, 16);
OV_ASSERT_OFFSET(OVRenPyInteractionStateV1, presented_frames, 24);

#ifdef __cplusplus
}
#endif

#endif

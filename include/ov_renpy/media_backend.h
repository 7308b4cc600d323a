/* OVRenPyMediaBackendV1: the handlers that bind one SDL generation's window, input and audio to
 * the host. Static data of the library that implements the backend (the substrate's built-in SDL 2
 * and SDL 1.2 backends, the SDL 3 host shim); the runtime keeps a pointer, never a copy, and
 * calls every handler on the engine's main thread except request_stop (any thread). */
#ifndef OV_RENPY_MEDIA_BACKEND_H
#define OV_RENPY_MEDIA_BACKEND_H

#include <stdint.h>

#include "ov_renpy/layout_assert.h"
#include "ov_renpy/runtime_records.h"
#include "ov_renpy/versioned_table.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OV_RENPY_MEDIA_BACKEND_MAGIC OV_FOURCC('O', 'V', 'M', 'B')
/* 1.1: the current and only version; the runtime compares it for equality. */
#define OV_RENPY_MEDIA_BACKEND_VERSION OV_VERSION(1, 1)
#define OV_RENPY_MEDIA_BACKEND_SIZE 136u
#define OV_RENPY_MEDIA_BACKEND_NAME_PREFIX "media-backend-"
#define OV_RENPY_MEDIA_BACKEND_TEXT_LIMIT 128u /* name and variant are shorter than this */

typedef struct RenPyRuntime RenPyRuntime;

typedef struct OVRenPyMediaBackendV1 {
  uint32_t magic;    /* OV_RENPY_MEDIA_BACKEND_MAGIC */
  uint32_t version;  /* OV_RENPY_MEDIA_BACKEND_VERSION */
  uint32_t size;     /* at least 136 */
  uint32_t reserved; /* 0 */
  const char *name;    /* "media-backend-sdl1", "media-backend-sdl2", "media-backend-sdl3" */
  const char *variant; /* 1 to 127 bytes */
  int (*check_version)(void); /* 0 usable; 3 the media library is not the one built for */
  int (*bind)(void *host_view);
  int (*unbind)(void *host_view);
  int (*update_geometry)(const OVRenPyHostGeometryV1 *geometry);
  int (*forward_lifecycle)(uint32_t type, const OVRenPyLifecycleDetailsV1 *details);
  int (*configure_audio_policy)(uint32_t configuration_flags);
  int (*send_input)(const OVRenPyInputEventV1 *event);
  int (*send_text)(const char *utf8, uint32_t length);
  int (*request_stop)(void); /* any thread; its answer is ignored */
  int (*begin_main_loop)(void);
  int (*end_main_loop)(RenPyRuntime *rt, uint32_t status); /* answers the session's final status */
  uint32_t capabilities; /* passed through unchanged */
  uint32_t padding;      /* 0 */
  int (*send_extended_input)(const OVRenPyExtendedInputEventV1 *event); /* may be null */
} OVRenPyMediaBackendV1;
OV_ASSERT_SIZE(OVRenPyMediaBackendV1, 136);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, version, 4);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, size, 8);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, reserved, 12);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, name, 16);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, variant, 24);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, check_version, 32);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, bind, 40);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, unbind, 48);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, update_geometry, 56);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, forward_lifecycle, 64);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, configure_audio_policy, 72);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, send_input, 80);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, send_text, 88);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, request_stop, 96);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, begin_main_loop, 104);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, end_main_loop, 112);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, capabilities, 120);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, padding, 124);
OV_ASSERT_OFFSET(OVRenPyMediaBackendV1, send_extended_input, 128);

#ifdef __cplusplus
}
#endif

#endif

/* OVRenPySDL1DriverDescriptorV1: constant data of libov_vn_sdl1 that names the exact build of its
 * SDL 1.2 core and drivers. Written once (read-only data of the layer); read by the Python 2.7
 * substrate's SDL 1.2 media backend, which requires magic, version, a size of at least 56, both
 * build identities equal to the pair it was built with (OV_SDL1_BUILD_IDENTITY_A and _B, from one
 * build definition) and all three functions non-null. */
#ifndef OV_RENPY_SDL1_DRIVER_DESCRIPTOR_H
#define OV_RENPY_SDL1_DRIVER_DESCRIPTOR_H

#include <stdint.h>

#include "ov_renpy/layout_assert.h"
#include "ov_renpy/versioned_table.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OV_SDL1_DRIVER_DESCRIPTOR_MAGIC OV_FOURCC('O', 'V', '1', 'D')
/* 1.0: the first and only version; readers compare it for equality. */
#define OV_SDL1_DRIVER_DESCRIPTOR_VERSION OV_VERSION(1, 0)
#define OV_SDL1_DRIVER_DESCRIPTOR_SIZE 56u
#define OV_SDL1_BUILD_IDENTITY_LENGTH 64u

typedef struct OVRenPySDL1DriverDescriptorV1 {
  uint32_t magic;
  uint32_t version;
  uint64_t size;
  const char *build_identity_a; /* 64 lower-case hexadecimal characters */
  const char *build_identity_b;
  uint32_t (*WasInit)(uint32_t flags); /* the core's SDL_WasInit */
  int (*VideoActive)(void);            /* 1 while the core has a current video device */
  void (*Quit)(void);                  /* the core's SDL_Quit */
} OVRenPySDL1DriverDescriptorV1;
OV_ASSERT_SIZE(OVRenPySDL1DriverDescriptorV1, 56);
OV_ASSERT_OFFSET(OVRenPySDL1DriverDescriptorV1, version, 4);
OV_ASSERT_OFFSET(OVRenPySDL1DriverDescriptorV1, size, 8);
OV_ASSERT_OFFSET(OVRenPySDL1DriverDescriptorV1, build_identity_a, 16);
OV_ASSERT_OFFSET(OVRenPySDL1DriverDescriptorV1, build_identity_b, 24);
OV_ASSERT_OFFSET(OVRenPySDL1DriverDescriptorV1, WasInit, 32);
OV_ASSERT_OFFSET(OVRenPySDL1DriverDescriptorV1, VideoActive, 40);
OV_ASSERT_OFFSET(OVRenPySDL1DriverDescriptorV1, Quit, 48);

/* Never null. */
const OVRenPySDL1DriverDescriptorV1 *OVRenPySDL1ExactDriverDescriptor(void);

#ifdef __cplusplus
}
#endif

#endif

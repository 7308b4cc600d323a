/* The XCF (GIMP) loader of the SDL 1.2 media library's SDL_image, which Debian's archive cannot
 * give a shared library (see CMakeLists.txt): XCF images are reported as not supported, the way
 * SDL_image answers for a format it was built without. */
#include <stddef.h>

#define OV_SDL1_MEDIA_EXPORT __attribute__((visibility("default")))

/* The SDL 1.2 layer's renamed core. */
void OVRenPySDL1_SDL_SetError(const char *fmt, ...);

OV_SDL1_MEDIA_EXPORT int OVAndroidSDL1Media_IMG_isXCF(void *src) {
  (void)src;
  return 0;
}

OV_SDL1_MEDIA_EXPORT void *OVAndroidSDL1Media_IMG_LoadXCF_RW(void *src) {
  (void)src;
  OVRenPySDL1_SDL_SetError("XCF images are not supported");
  return NULL;
}

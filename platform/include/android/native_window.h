/* Stand-in for the Android NDK native window interface (<android/native_window.h>).
 *
 * Our own declarations of the calls this system makes. A window is a reference-counted record in
 * libov_android_platform, one per Java surface; tests inspect and resize windows through
 * <ov_platform/native_window_control.h>. Passing a pointer that is not a live window (null, or
 * one already released to 0) is a fault on the device; here it aborts with a message. */
#ifndef OV_PLATFORM_ANDROID_NATIVE_WINDOW_H
#define OV_PLATFORM_ANDROID_NATIVE_WINDOW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ANativeWindow ANativeWindow;

/* Pixel formats, Android's numeric values. */
enum {
  WINDOW_FORMAT_RGBA_8888 = 1,
  WINDOW_FORMAT_RGBX_8888 = 2,
  WINDOW_FORMAT_RGB_565 = 4
};

void ANativeWindow_acquire(ANativeWindow *window);
/* Drops one reference; the last one frees the window. */
void ANativeWindow_release(ANativeWindow *window);

/* The buffer size: the one set by ANativeWindow_setBuffersGeometry, else the window's size. */
int32_t ANativeWindow_getWidth(ANativeWindow *window);
int32_t ANativeWindow_getHeight(ANativeWindow *window);
int32_t ANativeWindow_getFormat(ANativeWindow *window);

/* Width and height both 0 restore the window's size, format 0 its format. Negative values or
 * only one of width and height 0 answer -22 (-EINVAL); so does a failure injected by a test.
 * Otherwise 0. */
int32_t ANativeWindow_setBuffersGeometry(ANativeWindow *window, int32_t width, int32_t height,
                                         int32_t format);

#ifdef __cplusplus
}
#endif

#endif

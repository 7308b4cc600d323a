/* Test control of the native window stand-in (<android/native_window.h>).
 *
 * Lets tests without a JVM make the window of a surface id, and lets any test watch reference
 * counts and resize a window as the device does when its surface changes size. */
#ifndef OV_PLATFORM_NATIVE_WINDOW_CONTROL_H
#define OV_PLATFORM_NATIVE_WINDOW_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include <android/native_window.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What ANativeWindow_fromSurface does once it has read a valid surface: the window of surface_id
 * with one more reference, created with one reference and the given size the first time. An
 * existing window keeps its size. */
ANativeWindow *ov_platform_native_window_acquire_for_surface(int64_t surface_id, int32_t width,
                                                             int32_t height);

/* The live window of surface_id, or null; takes no reference. */
ANativeWindow *ov_platform_native_window_find(int64_t surface_id);

/* Windows currently alive. */
size_t ov_platform_native_window_live_count(void);

/* References held on window; 0 when it is not a live window. */
int32_t ov_platform_native_window_refcount(const ANativeWindow *window);

/* Changes the window's size. Returns 0, or -1 when window is not live. */
int ov_platform_native_window_set_size(ANativeWindow *window, int32_t width, int32_t height);

/* Makes every later ANativeWindow_setBuffersGeometry answer -22 (failing non-zero) or behave
 * normally again (0). */
void ov_platform_native_window_fail_set_buffers_geometry(int failing);

/* The arguments of the last accepted ANativeWindow_setBuffersGeometry on window. Returns 0, or -1
 * when window is not live or the call never succeeded on it. */
int ov_platform_native_window_buffers_geometry(const ANativeWindow *window, int32_t *width,
                                               int32_t *height, int32_t *format);

#ifdef __cplusplus
}
#endif

#endif

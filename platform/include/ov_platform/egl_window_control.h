/* Test control of the Android EGL stand-in (libov_android_egl).
 *
 * The stand-in provides the EGL calls the SDL 1.2 layer makes, as Android's EGL would: the
 * default display is Mesa's surfaceless display (real GLES on llvmpipe), and a window surface of
 * an ANativeWindow is a pbuffer of the window's size that holds a reference to the window while
 * it exists. Every other call forwards to Mesa. Tests inject failures and read swapped frames
 * here. */
#ifndef OV_PLATFORM_EGL_WINDOW_CONTROL_H
#define OV_PLATFORM_EGL_WINDOW_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include <android/native_window.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum OVPlatformEglCall {
  OV_PLATFORM_EGL_MAKE_CURRENT = 0,
  OV_PLATFORM_EGL_SWAP_BUFFERS = 1,
  OV_PLATFORM_EGL_CREATE_WINDOW_SURFACE = 2,
  OV_PLATFORM_EGL_CREATE_CONTEXT = 3,
  OV_PLATFORM_EGL_INITIALIZE = 4,
  OV_PLATFORM_EGL_CALL_COUNT = 5
} OVPlatformEglCall;

/* The next `count` calls of `call` fail; eglGetError then answers `error` once (EGL_CONTEXT_LOST,
 * EGL_BAD_NATIVE_WINDOW, ...). eglMakeCurrent fails only when it binds a window surface or a
 * context other than none. */
void ov_platform_egl_fail(OVPlatformEglCall call, int32_t error, int32_t count);
/* Clears injected failures, counters and captured frames. */
void ov_platform_egl_reset(void);

/* Calls of `call` so far, failed ones included. */
int32_t ov_platform_egl_calls(OVPlatformEglCall call);
/* Threads that made an EGL call and have not released their EGL state (eglReleaseThread) since;
 * a thread that ends counts until its exit has run. */
int32_t ov_platform_egl_threads_holding_state(void);
/* Window surfaces alive now. */
int32_t ov_platform_egl_window_surfaces(void);
/* Successful swaps of window surfaces made for `window`. */
int32_t ov_platform_egl_swaps(const ANativeWindow *window);

/* While on, every successful swap of a window surface first reads the whole frame back (RGBA,
 * rows bottom-up as GL reads them) and keeps the last one per window. */
void ov_platform_egl_capture_frames(int on);
/* Copies the last captured frame of `window` (up to max_bytes); 0 with *width and *height set, -1
 * when none was captured. */
int ov_platform_egl_last_frame(const ANativeWindow *window, int32_t *width, int32_t *height, uint8_t *rgba,
                               size_t max_bytes);

#ifdef __cplusplus
}
#endif

#endif

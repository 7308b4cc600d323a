// Brings the layer up as the engine bridge and the SDL 1.2 media backend do before a game runs:
// callbacks bound, a window of the given size, the view and geometry set, the main loop and the
// audio policy begun. C and C++.
#ifndef OV_SDL1_TEST_FIXTURE_H
#define OV_SDL1_TEST_FIXTURE_H

#include <stdint.h>

#include <android/native_window.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OVSdl1TestHost {
  ANativeWindow *window;
  int serviced;        /* service callback calls */
  int cursor_calls;
  float cursor_x, cursor_y;
  int cursor_visible;
  int viewports;       /* frame-viewport reports */
} OVSdl1TestHost;

/* The one host of the process. */
OVSdl1TestHost *ov_sdl1_test_host_start(int32_t width, int32_t height);
void ov_sdl1_test_host_stop(void);

#ifdef __cplusplus
}
#endif

#endif

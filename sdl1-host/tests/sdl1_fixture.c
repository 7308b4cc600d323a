/*
 * Plays the host around the SDL 1.2 layer: start zeroes one static record, binds callbacks that
 * count or store the layer's reports in it, and returns it for tests to read.
 */
#include "sdl1_fixture.h"

#include <string.h>

#include "ov_platform/native_window_control.h"
#include "ov_renpy/sdl1_host.h"

static OVSdl1TestHost g_host;
/* Only its address is used: stop clears the view with the same pointer start set. */
static int g_view;

static void Service(void) { ++g_host.serviced; }

static void Cursor(float x, float y, int visible) {
  ++g_host.cursor_calls;
  g_host.cursor_x = x;
  g_host.cursor_y = y;
  g_host.cursor_visible = visible;
}

static int TextInput(int on) { return on; }

static void Viewport(int width, int height, const int32_t viewport[4]) {
  (void)width;
  (void)height;
  (void)viewport;
  ++g_host.viewports;
}

OVSdl1TestHost *ov_sdl1_test_host_start(int32_t width, int32_t height) {
  OVAndroidSDL1HostCallbacks callbacks = {Service, Cursor, TextInput, Viewport};
  OVRenPyHostGeometryV1 geometry;
  /* Zeroed before binding, so a restart drops old counts without losing new reports. */
  memset(&g_host, 0, sizeof g_host);
  OVAndroidSDL1BindCallbacks(&callbacks);
  OVRenPySDL1HostSetView(&g_view);
  memset(&geometry, 0, sizeof geometry);
  geometry.size = OV_RENPY_HOST_GEOMETRY_SIZE;
  geometry.width = (float)width;
  geometry.height = (float)height;
  geometry.scale = 1.0f;
  /* 1920x1080 gives 4, 1080x1920 gives 1, and a square gives 4. */
  geometry.orientation = width >= height ? 4 : 1;
  OVRenPySDL1HostUpdateGeometry(&geometry);
  g_host.window = ov_platform_native_window_acquire_for_surface(1, width, height);
  OVAndroidSDL1SetWindow(g_host.window);
  OVRenPySDL1HostBeginMainLoop();
  OVRenPySDL1HostConfigureAudioPolicy();
  return &g_host;
}

void ov_sdl1_test_host_stop(void) {
  OVRenPySDL1HostEndMainLoop();
  OVRenPySDL1HostClearView(&g_view);
  OVAndroidSDL1BindCallbacks(NULL);
  if (g_host.window != NULL) ANativeWindow_release(g_host.window);
  /* Keeps a second stop from releasing the window twice. */
  g_host.window = NULL;
}

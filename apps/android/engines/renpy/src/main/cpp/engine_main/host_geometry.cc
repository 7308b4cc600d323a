/*
 * Works out a first surface geometry: surfacePixelSize finds a pixel size, and geometryForPixels
 * turns it into the logical record for the runtime.
 */
#include "engine_main/host_geometry.h"

#include <SDL.h>

#include <algorithm>

namespace ov_bridge {
namespace {

constexpr double kBaseDpi = 160.0;

bool usable(int width, int height) { return width >= 1 && height >= 1; }

}  // namespace

OVRenPyHostGeometryV1 geometryForPixels(int pixelWidth, int pixelHeight, double dpi) {
  // 320 dpi gives scale 2, so 1280 x 720 pixels become 640 x 360; 120 dpi is held at 1, so the
  // logical size never exceeds the pixels.
  const float scale = static_cast<float>(std::max(1.0, dpi / kBaseDpi));
  OVRenPyHostGeometryV1 geometry{};
  geometry.size = OV_RENPY_HOST_GEOMETRY_SIZE;
  geometry.width = static_cast<float>(pixelWidth) / scale;
  geometry.height = static_cast<float>(pixelHeight) / scale;
  geometry.scale = scale;
  geometry.orientation = geometry.width >= geometry.height ? 4u : 1u;
  return geometry;
}

void surfacePixelSize(const Session &session, int &width, int &height) {
  if (session.window != nullptr) {
    width = ANativeWindow_getWidth(session.window);
    height = ANativeWindow_getHeight(session.window);
    if (width > 0 && height > 0) return;
  }
  width = kFallbackPixelWidth;
  height = kFallbackPixelHeight;
  const OVRenPySDL3HostOps *ops = session.sdl3HostOps.load();
  if (ops != nullptr) {
    int w = 0, h = 0;
    if (ops->display_size != nullptr) ops->display_size(&w, &h);
    if (usable(w, h)) width = w, height = h;
    // With an SDL 3 host, SDL 2 is not asked: an unusable or missing display size leaves the
    // fallback.
    return;
  }
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && usable(mode.w, mode.h)) {
    width = mode.w;
    height = mode.h;
  }
}

}  // namespace ov_bridge

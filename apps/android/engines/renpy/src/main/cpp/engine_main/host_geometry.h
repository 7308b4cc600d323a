// The first surface geometry SDL_main sends when Java has given none yet.
#ifndef OV_BRIDGE_HOST_GEOMETRY_H
#define OV_BRIDGE_HOST_GEOMETRY_H

#include "ov_renpy/runtime_records.h"
#include "session/session.h"

namespace ov_bridge {

// Used when no window, SDL 3 host or display reports a size.
constexpr int kFallbackPixelWidth = 1280;
constexpr int kFallbackPixelHeight = 720;

// Logical size = pixels / scale with scale = max(1, dpi / 160); no insets; orientation 4 for
// landscape or square, else 1.
OVRenPyHostGeometryV1 geometryForPixels(int pixelWidth, int pixelHeight, double dpi);

// The pixel size of the Session's window, else of the SDL 3 host's display, else of SDL's
// display 0, else the fallback. Engine thread.
void surfacePixelSize(const Session &session, int &width, int &height);

}  // namespace ov_bridge

#endif

// The host geometry of a surface from Java's pixel size, scale, safe-area insets and orientation.
#ifndef OV_BRIDGE_SURFACE_GEOMETRY_H
#define OV_BRIDGE_SURFACE_GEOMETRY_H

#include <cstdint>

#include "ov_renpy/runtime_records.h"

namespace ov_bridge {

// A scale that is not finite or not above 0 becomes 1, such an inset 0; the logical size is the
// pixel size over that scale. Orientation and the other values pass unchanged and unread.
OVRenPyHostGeometryV1 makeHostGeometry(int32_t pixelWidth, int32_t pixelHeight, float scale, const float insets[4],
                                       int32_t orientation);

// Whether the runtime can be given the geometry: logical width, height and scale finite and above
// 0, and the pixel sizes they stand for (width times scale, height times scale) within an int.
// A tiny scale makes the logical size infinite; a huge pixel size does not survive the way back.
bool hostGeometryUsable(const OVRenPyHostGeometryV1 &geometry);

}  // namespace ov_bridge

#endif

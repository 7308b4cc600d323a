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

}  // namespace ov_bridge

#endif

#include "lifecycle/surface_geometry.h"

#include <cmath>

namespace ov_bridge {
namespace {

bool isPositiveFinite(float value) { return std::isfinite(value) && value > 0.0f; }

}  // namespace

OVRenPyHostGeometryV1 makeHostGeometry(int32_t pixelWidth, int32_t pixelHeight, float scale, const float insets[4],
                                       int32_t orientation) {
  OVRenPyHostGeometryV1 geometry{};
  geometry.size = sizeof geometry;
  geometry.scale = isPositiveFinite(scale) ? scale : 1.0f;
  geometry.width = static_cast<float>(pixelWidth) / geometry.scale;
  geometry.height = static_cast<float>(pixelHeight) / geometry.scale;
  for (int i = 0; i < 4; ++i) {
    geometry.insets[i] = isPositiveFinite(insets[i]) ? insets[i] : 0.0f;
  }
  geometry.orientation = static_cast<uint32_t>(orientation);
  geometry.reserved = 0;
  return geometry;
}

}  // namespace ov_bridge

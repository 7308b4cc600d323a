/*
 * Turns a pixel size and scale into the logical geometry for the runtime, replacing unusable
 * scales and insets on the way, and judges separately whether the result converts back to pixels.
 */
#include "lifecycle/surface_geometry.h"

#include <cmath>
#include <limits>

namespace ov_bridge {
namespace {

bool isPositiveFinite(float value) { return std::isfinite(value) && value > 0.0f; }

}  // namespace

OVRenPyHostGeometryV1 makeHostGeometry(int32_t pixelWidth, int32_t pixelHeight, float scale, const float insets[4],
                                       int32_t orientation) {
  OVRenPyHostGeometryV1 geometry{};
  geometry.size = sizeof geometry;
  geometry.scale = isPositiveFinite(scale) ? scale : 1.0f;
  // The replaced scale is used, so this never divides by zero: 2400 pixels at scale 3 give 800, at
  // scale 0 they stay 2400.
  geometry.width = static_cast<float>(pixelWidth) / geometry.scale;
  geometry.height = static_cast<float>(pixelHeight) / geometry.scale;
  for (int i = 0; i < 4; ++i) {
    geometry.insets[i] = isPositiveFinite(insets[i]) ? insets[i] : 0.0f;
  }
  geometry.orientation = static_cast<uint32_t>(orientation);
  geometry.reserved = 0;
  return geometry;
}

bool hostGeometryUsable(const OVRenPyHostGeometryV1 &geometry) {
  if (!isPositiveFinite(geometry.width) || !isPositiveFinite(geometry.height) || !isPositiveFinite(geometry.scale)) {
    return false;
  }
  // Compared as double because a float rounds 2147483647 up to 2147483648 and would let that size
  // pass.
  constexpr double kIntMax = static_cast<double>(std::numeric_limits<int>::max());
  return static_cast<double>(geometry.width) * geometry.scale <= kIntMax &&
         static_cast<double>(geometry.height) * geometry.scale <= kIntMax;
}

}  // namespace ov_bridge

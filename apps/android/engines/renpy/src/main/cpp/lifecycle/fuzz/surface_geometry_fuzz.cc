// The host geometry built from a Java surface's pixel size, scale, insets and orientation, and the
// check that decides whether the runtime is given it: whatever the numbers, the record holds a
// usable scale and insets, and a geometry called usable stands for pixel sizes within an int.
#include <cmath>
#include <cstdio>
#include <limits>

#include "fuzz_input.h"
#include "lifecycle/surface_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  const auto width = static_cast<int32_t>(ov_fuzz_u32(&in)), height = static_cast<int32_t>(ov_fuzz_u32(&in));
  const float scale = ov_fuzz_f32(&in);
  float insets[4];
  for (float &inset : insets) inset = ov_fuzz_f32(&in);
  const auto orientation = static_cast<int32_t>(ov_fuzz_u32(&in));

  const OVRenPyHostGeometryV1 g = ov_bridge::makeHostGeometry(width, height, scale, insets, orientation);
  OV_FUZZ_CHECK(g.size == sizeof g && g.reserved == 0 && g.orientation == static_cast<uint32_t>(orientation));
  OV_FUZZ_CHECK(std::isfinite(g.scale) && g.scale > 0.0f);
  for (int i = 0; i < 4; ++i) {
    OV_FUZZ_CHECK(std::isfinite(g.insets[i]) && g.insets[i] >= 0.0f);
    if (std::isfinite(insets[i]) && insets[i] > 0.0f) OV_FUZZ_CHECK(g.insets[i] == insets[i]);
  }
  if (!ov_bridge::hostGeometryUsable(g)) return 0;
  OV_FUZZ_CHECK(width > 0 && height > 0);
  OV_FUZZ_CHECK(std::isfinite(g.width) && g.width > 0.0f && std::isfinite(g.height) && g.height > 0.0f);
  // The pixel sizes the backend computes back from the record fit an int.
  const double max = std::numeric_limits<int>::max();
  OV_FUZZ_CHECK(std::lround(static_cast<double>(g.width) * g.scale) <= max);
  OV_FUZZ_CHECK(std::lround(static_cast<double>(g.height) * g.scale) <= max);
  return 0;
}

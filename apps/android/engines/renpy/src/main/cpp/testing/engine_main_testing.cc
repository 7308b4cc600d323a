/*
 * Forwards to the internal fingerprint and geometry functions unchanged, and turns the media host
 * enum into plain numbers, so that tests need not know the enum.
 */
#include "testing/engine_main_testing.h"

#include "engine_main/file_fingerprint.h"
#include "engine_main/host_geometry.h"
#include "engine_main/media_host_binding.h"

std::string ov_renpy_bridge_testing_read_file_fingerprint(const std::string &path, std::string *content) {
  return ov_bridge::readFileFingerprint(path, content);
}

OVRenPyHostGeometryV1 ov_renpy_bridge_testing_geometry_for_pixels(int width, int height, double dpi) {
  return ov_bridge::geometryForPixels(width, height, dpi);
}

int ov_renpy_bridge_testing_media_host_for(const OVRenPyNativeModuleSetV1 &set) {
  // There is no default label, so a compiler can warn about a newly added host. SDL 2 leaves by
  // break and shares the final 0 with values outside the enumerators.
  switch (ov_bridge::mediaHostFor(set)) {
    case ov_bridge::MediaHost::kSdl1:
      return 1;
    case ov_bridge::MediaHost::kSdl3:
      return 3;
    case ov_bridge::MediaHost::kSdl2:
      break;
  }
  return 0;
}

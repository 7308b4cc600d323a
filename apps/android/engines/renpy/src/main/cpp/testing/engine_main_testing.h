// Test variant exports for SDL_main's pieces: the file fingerprint, the computed geometry and the
// media host a set asks for (0 SDL 2, 1 SDL 1.2, 3 SDL 3).
#ifndef OV_BRIDGE_ENGINE_MAIN_TESTING_H
#define OV_BRIDGE_ENGINE_MAIN_TESTING_H

#include <string>

#include "ov_renpy/native_module_set.h"
#include "ov_renpy/runtime_records.h"
#include "session/bridge_export.h"

OV_BRIDGE_EXPORT std::string ov_renpy_bridge_testing_read_file_fingerprint(const std::string &path,
                                                                          std::string *content);
OV_BRIDGE_EXPORT OVRenPyHostGeometryV1 ov_renpy_bridge_testing_geometry_for_pixels(int width, int height, double dpi);
OV_BRIDGE_EXPORT int ov_renpy_bridge_testing_media_host_for(const OVRenPyNativeModuleSetV1 &set);

#endif

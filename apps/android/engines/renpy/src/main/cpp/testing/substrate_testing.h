// Test variant exports for the substrate loader: where the substrate's file is looked up, and the
// loader itself.
#ifndef OV_BRIDGE_SUBSTRATE_TESTING_H
#define OV_BRIDGE_SUBSTRATE_TESTING_H

#include <memory>
#include <string>

#include "session/bridge_export.h"
#include "session/loaded_substrate.h"

// The directory that libvn_substrate_<abi>.so is opened from; "" leaves the search to the
// dynamic loader, as the production library always does.
OV_BRIDGE_EXPORT void ov_renpy_bridge_testing_set_substrate_directory(const std::string &directory);

OV_BRIDGE_EXPORT std::shared_ptr<ov_bridge::LoadedSubstrate> ov_renpy_bridge_testing_load_substrate(
    const std::string &abi, std::string &error);

#endif

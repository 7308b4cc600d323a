// Catalog set identifiers, "renpy-<release>-<abi>-android", and the provider library each names.
#ifndef OV_BRIDGE_CATALOG_SET_ID_H
#define OV_BRIDGE_CATALOG_SET_ID_H

#include <optional>
#include <string>

namespace ov_bridge {

// The release between "renpy-" and "-<abi>-android" when setId has the catalog form for abi: one
// or more digits and dots, neither beginning nor ending with a dot, no two dots in a row.
std::optional<std::string> catalogReleaseOf(const std::string &setId, const std::string &abi);

// "libvn_modules_<abi>_<release with every dot replaced by an underscore>.so".
std::string catalogProviderFileName(const std::string &abi, const std::string &release);

}  // namespace ov_bridge

#endif

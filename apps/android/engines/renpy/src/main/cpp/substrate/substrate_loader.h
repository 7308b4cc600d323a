// Loading the process's runtime substrate, libvn_substrate_<abi>.so, once: the first successful
// load binds the process to its ABI for good, and the library is never unloaded.
#ifndef OV_BRIDGE_SUBSTRATE_LOADER_H
#define OV_BRIDGE_SUBSTRATE_LOADER_H

#include <memory>
#include <string>

#include "session/loaded_substrate.h"

namespace ov_bridge {

// The cached substrate when it has this abi; else loads, initialises and checks the library and
// caches it. Empty on failure, with error saying why; a failed attempt caches nothing and leaves
// no library loaded. Holds the substrate registry mutex for the whole call.
std::shared_ptr<LoadedSubstrate> loadSubstrate(const std::string &abi, std::string &error);

}  // namespace ov_bridge

#endif

// The process's one loaded runtime substrate, shared by the substrate cache and every Session that
// uses it. The loader fills everything but the catalog cache before it publishes the object; those
// fields are read-only afterwards, from any thread. The library is never unloaded once the object
// is cached, so the destructor leaves the handle alone.
#ifndef OV_BRIDGE_LOADED_SUBSTRATE_H
#define OV_BRIDGE_LOADED_SUBSTRATE_H

#include <string>
#include <unordered_map>

#include "ov_renpy/native_module_set.h"
#include "ov_renpy/substrate.h"

namespace ov_bridge {

// The ABIs a substrate is built for.
inline bool isKnownAbi(const std::string &abi) { return abi == "cp27" || abi == "cp39" || abi == "cp312"; }

struct LoadedSubstrate {
  LoadedSubstrate() { catalogCache.max_load_factor(1.0f); }
  LoadedSubstrate(const LoadedSubstrate &) = delete;
  LoadedSubstrate &operator=(const LoadedSubstrate &) = delete;

  std::string abi;       // "cp27", "cp39" or "cp312"
  std::string fileName;  // "libvn_substrate_<abi>.so"
  void *handle = nullptr;
  // Zeroed, then filled in place by the substrate's init function.
  OVRenPyAndroidSubstrateInitRecordV1 initRecord{};
  const OVRenPySubstrateDescriptorV1 *descriptor = nullptr;  // static data of the substrate
  // Accepted catalog module sets by set identifier; guarded by the substrate registry mutex.
  std::unordered_map<std::string, const OVRenPyNativeModuleSetV1 *> catalogCache;
};

}  // namespace ov_bridge

#endif

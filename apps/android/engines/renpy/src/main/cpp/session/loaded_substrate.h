// The process's one loaded runtime substrate, shared by the substrate cache and every Session that
// uses it. Only what the rest of the bridge reads of it so far is here; the loader fills it once,
// before any Session refers to it, and it is read-only afterwards, from any thread.
#ifndef OV_BRIDGE_LOADED_SUBSTRATE_H
#define OV_BRIDGE_LOADED_SUBSTRATE_H

#include <string>

#include "ov_renpy/substrate.h"

namespace ov_bridge {

struct LoadedSubstrate {
  std::string abi;  // "cp27", "cp39" or "cp312"
  // Zeroed, then filled in place by the substrate's init function.
  OVRenPyAndroidSubstrateInitRecordV1 initRecord{};
};

}  // namespace ov_bridge

#endif

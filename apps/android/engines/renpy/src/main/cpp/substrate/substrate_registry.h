// The process-wide substrate registry: the one cached LoadedSubstrate and the mutex that
// serialises loading it, the exported runtime forwarders and the catalog resolver.
//
// The registry mutex is held across calls into other libraries (the substrate's init function,
// descriptor accessor, interpreter version function and abi_version while loading; the runtime's
// start and destroy in the forwarders; a catalog provider while it is loaded and asked). No other
// lock of the bridge is taken while it is held, and it is never taken while the session mutex or
// a Session's mutex is held.
#ifndef OV_BRIDGE_SUBSTRATE_REGISTRY_H
#define OV_BRIDGE_SUBSTRATE_REGISTRY_H

#include <memory>
#include <mutex>
#include <string>

#include "session/loaded_substrate.h"

namespace ov_bridge {

struct SubstrateRegistry {
  std::mutex mutex;
  // Guarded by mutex. Empty until the first successful load; then set for good.
  std::shared_ptr<LoadedSubstrate> cached;
  // Guarded by mutex. The directory the substrate's file name is looked up in; empty leaves the
  // search to the dynamic loader. Only the test variant of the library sets it.
  std::string libraryDirectory;
};

// Never destroyed: the forwarders may be called while the process exits.
SubstrateRegistry &substrateRegistry();

}  // namespace ov_bridge

#endif

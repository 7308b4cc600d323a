// Finding the native module set for a session's set identifier: the substrate's own set first,
// else a catalog module provider, libvn_modules_<abi>_<release>.so, a library of the application
// that answers descriptors through OVRenPyAndroidCatalogModuleSetV1.
//
// Accepted providers stay loaded for the life of the process and their descriptors stay in the
// substrate's catalog cache; a refused provider is unloaded, and the next request tries it anew.
#ifndef OV_BRIDGE_MODULE_SET_RESOLVER_H
#define OV_BRIDGE_MODULE_SET_RESOLVER_H

#include <string>

#include "ov_renpy/native_module_set.h"
#include "session/loaded_substrate.h"

namespace ov_bridge {

// The provider's one entry point.
constexpr char kCatalogModuleSetSymbol[] = "OVRenPyAndroidCatalogModuleSetV1";
using CatalogModuleSetFn = const OVRenPyNativeModuleSetV1 *(*)(const char *setId);

// Any thread. The substrate's own answer comes back unchecked (the caller validates it); a
// catalog answer only after it passed validateNativeModuleSet and names exactly setId and its
// release. Null for everything else, without saying why. The catalog part runs under the
// substrate registry mutex, so concurrent callers load a provider at most once.
const OVRenPyNativeModuleSetV1 *resolveNativeModuleSet(LoadedSubstrate &substrate, const std::string &setId);

}  // namespace ov_bridge

#endif

// The bridge's check of a native module set descriptor for the session's ABI, before the
// substrate sees it. The table counts are held to the substrate's own limits (module_set_rules.h);
// the tables' contents, release, set identifier and engine profile are not checked here: the
// callers that care check those themselves.
#ifndef OV_BRIDGE_MODULE_SET_VALIDATOR_H
#define OV_BRIDGE_MODULE_SET_VALIDATOR_H

#include <string>

#include "ov_renpy/native_module_set.h"

namespace ov_bridge {

// False, with error set to the text of the first failed check, unless the descriptor is present,
// of this record version and initializer kind, of abi's substrate and union, carries three
// lower-case SHA-256 digests, all three hooks and binding tables within the substrate's count limits.
bool validateNativeModuleSet(const OVRenPyNativeModuleSetV1 *set, const std::string &abi, std::string &error);

}  // namespace ov_bridge

#endif

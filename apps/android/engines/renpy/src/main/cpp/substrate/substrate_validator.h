// The bridge's checks of a substrate's descriptor and runtime API table, run once while loading,
// before any runtime call.
#ifndef OV_BRIDGE_SUBSTRATE_VALIDATOR_H
#define OV_BRIDGE_SUBSTRATE_VALIDATOR_H

#include <string>

#include "ov_renpy/substrate.h"

namespace ov_bridge {

// False, with error naming the first failed check, unless the descriptor is one for abi whose
// interpreter answers its own version and whose runtime API table is complete and of the runtime
// ABI the bridge speaks. Calls the substrate's interpreter version function and abi_version.
bool validateSubstrateDescriptor(const OVRenPySubstrateDescriptorV1 *descriptor, const std::string &abi,
                                 std::string &error);

// Whether an interpreter's version answer ("3.12.1 (main, ...)") is of version ("3.12.1"): it
// begins with version and does not go on with a digit, so "3.12.10" is not a 3.12.1.
bool pythonVersionAnswerMatches(const char *answer, const char *version);

}  // namespace ov_bridge

#endif

// Whether the process can still bind a native module set: its substrate's interpreter keeps the
// compiled-module table it started with, so once a set has run, a set with another table cannot
// be bound until the process is new. The substrate answers through an optional export; one
// without it is taken to bind what its bind accepts.
#ifndef OV_BRIDGE_MODULE_SET_BINDABILITY_H
#define OV_BRIDGE_MODULE_SET_BINDABILITY_H

#include <string>

#include "ov_renpy/native_module_set.h"
#include "session/loaded_substrate.h"

namespace ov_bridge {

// Any thread. False with the substrate's reason when the set can never be bound in this process
// (or its descriptor is refused).
bool moduleSetBindable(const LoadedSubstrate &substrate, const OVRenPyNativeModuleSetV1 *set, std::string &reason);

}  // namespace ov_bridge

#endif

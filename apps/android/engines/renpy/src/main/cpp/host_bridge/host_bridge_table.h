// Filling the host bridge table that the bridge hands to a substrate or to the SDL 3 host shim.
#ifndef OV_BRIDGE_HOST_BRIDGE_TABLE_H
#define OV_BRIDGE_HOST_BRIDGE_TABLE_H

#include "ov_renpy/host_bridge.h"

namespace ov_bridge {

// A complete table: header and all 33 slots, none null. Filled fresh for each hand-over; the
// receiver copies it before it returns.
void fillHostBridgeTable(OVRenPyAndroidHostBridgeV1 &table);

}  // namespace ov_bridge

#endif

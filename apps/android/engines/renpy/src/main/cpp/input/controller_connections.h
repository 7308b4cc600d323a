// Extended input on its way to the engine thread, with a controller's attach and detach coalesced:
// while the newest queued extended event of a device is its attach or detach, a further attach or
// detach of that device replaces it in place instead of queuing another task. A button or axis
// event of the device ends that: later connections queue behind it, so the engine never sees a
// device's events in another order than Java sent them.
#ifndef OV_BRIDGE_CONTROLLER_CONNECTIONS_H
#define OV_BRIDGE_CONTROLLER_CONNECTIONS_H

#include "ov_renpy/runtime_records.h"

namespace ov_bridge {

// Any thread: queues event for the current Session in the input lane (or merges it as above).
void submitExtendedInput(const OVRenPyExtendedInputEventV1 &event);

}  // namespace ov_bridge

#endif

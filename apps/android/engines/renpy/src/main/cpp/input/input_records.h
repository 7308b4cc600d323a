// The input records the natives build from their Java arguments. Values are copied unchanged:
// checking them is the runtime's job, on the engine thread.
#ifndef OV_BRIDGE_INPUT_RECORDS_H
#define OV_BRIDGE_INPUT_RECORDS_H

#include <cstdint>

#include "ov_renpy/runtime_records.h"

namespace ov_bridge {

OVRenPyInputEventV1 makeInputEvent(int32_t type, int32_t pointerId, int32_t code, int32_t modifiers, float x, float y,
                                   int64_t timeMs);

// A key down (down true) or key up of code, as androidKey posts it.
OVRenPyInputEventV1 makeKeyEvent(int32_t code, bool down, int64_t timeMs);

OVRenPyExtendedInputEventV1 makeExtendedInputEvent(int32_t type, int32_t device, int32_t control, int64_t timeMs,
                                                   float value, float x, float y);

}  // namespace ov_bridge

#endif

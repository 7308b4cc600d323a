/*
 * Turns the loose arguments of the Java input calls into the fixed-layout records that the runtime
 * accepts. A key event takes the path of a general input event with its pointer and modifier
 * fields at zero, while extended events are built separately. Each record carries its own size.
 */
#include "input/input_records.h"

#include "ov_renpy/runtime_codes.h"

namespace ov_bridge {

OVRenPyInputEventV1 makeInputEvent(int32_t type, int32_t pointerId, int32_t code, int32_t modifiers, float x, float y,
                                   int64_t timeMs) {
  OVRenPyInputEventV1 event{};
  event.size = sizeof event;
  event.type = static_cast<uint32_t>(type);
  event.time_ms = static_cast<uint64_t>(timeMs);
  event.pointer_id = pointerId;
  event.x = x;
  event.y = y;
  event.code = code;
  event.modifiers = static_cast<uint32_t>(modifiers);
  event.reserved = 0;
  return event;
}

OVRenPyInputEventV1 makeKeyEvent(int32_t code, bool down, int64_t timeMs) {
  // Going through makeInputEvent keeps one place that fills this record.
  return makeInputEvent(down ? OV_RENPY_INPUT_KEY_DOWN : OV_RENPY_INPUT_KEY_UP, 0, code, 0, 0.0f, 0.0f, timeMs);
}

OVRenPyExtendedInputEventV1 makeExtendedInputEvent(int32_t type, int32_t device, int32_t control, int64_t timeMs,
                                                   float value, float x, float y) {
  OVRenPyExtendedInputEventV1 event{};
  event.size = sizeof event;
  // The casts to unsigned wrap rather than reject: a type of -1 arrives as 4294967295.
  event.type = static_cast<uint32_t>(type);
  event.time_ms = static_cast<uint64_t>(timeMs);
  event.device = device;
  event.control = control;
  event.value = value;
  event.x = x;
  event.y = y;
  event.reserved = 0;
  return event;
}

}  // namespace ov_bridge

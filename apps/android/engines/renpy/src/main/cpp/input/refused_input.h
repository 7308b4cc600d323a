// What an input task does with the runtime's answer: nothing reaches Java, but the first refusal
// of each status in a session is logged, so that input that never reaches the game says why.
#ifndef OV_BRIDGE_REFUSED_INPUT_H
#define OV_BRIDGE_REFUSED_INPUT_H

#include <cstdint>

#include "ov_renpy/runtime_records.h"
#include "session/session.h"

namespace ov_bridge {

// On the engine thread, after call (the runtime entry point's name) answered status.
void noteInputStatus(Session &session, const char *call, int32_t status);

// On the engine thread: hands the event to the runtime and notes its answer.
void sendInput(Session &session, const OVRenPyInputEventV1 &event);
void sendExtendedInput(Session &session, const OVRenPyExtendedInputEventV1 &event);

}  // namespace ov_bridge

#endif

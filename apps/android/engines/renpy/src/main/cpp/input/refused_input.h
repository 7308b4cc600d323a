// What an input task does with the runtime's answer: nothing reaches Java, but the first refusal
// of each status in a session is logged, so that input that never reaches the game says why.
#ifndef OV_BRIDGE_REFUSED_INPUT_H
#define OV_BRIDGE_REFUSED_INPUT_H

#include <cstdint>

#include "session/session.h"

namespace ov_bridge {

// On the engine thread, after call (the runtime entry point's name) answered status.
void noteInputStatus(Session &session, const char *call, int32_t status);

}  // namespace ov_bridge

#endif

// Recording a failure of the bridge's own in the Session, as SDL_main does on every failed step.
#ifndef OV_BRIDGE_SESSION_FAILURE_H
#define OV_BRIDGE_SESSION_FAILURE_H

#include "session/session.h"

namespace ov_bridge {

// Logs "FAILURE: <text>" at ERROR and marks the Session failed (state 5, reason 6) with text as
// its error, or a fixed text when text is null. Later runtime state changes other than 5 leave
// that in place.
void reportSessionFailure(Session &session, const char *text);

}  // namespace ov_bridge

#endif

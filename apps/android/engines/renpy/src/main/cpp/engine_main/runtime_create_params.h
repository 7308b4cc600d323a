// The runtime create parameters SDL_main fills from a Session.
#ifndef OV_BRIDGE_RUNTIME_CREATE_PARAMS_H
#define OV_BRIDGE_RUNTIME_CREATE_PARAMS_H

#include "ov_renpy/runtime_records.h"
#include "session/session.h"

namespace ov_bridge {

// Every string points into the Session, which outlives create. The host view is the Session's
// window, else a placeholder that identifies no window but is never null; root 9 is not passed
// (the runtime asks for it through the host bridge).
OVRenPyRuntimeCreateParamsV1 runtimeCreateParams(const Session &session);

}  // namespace ov_bridge

#endif

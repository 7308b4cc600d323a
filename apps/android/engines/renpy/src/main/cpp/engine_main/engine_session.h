// The body of SDL_main once it holds a Session: substrate, module set, media host, binding,
// create, geometry, start, the engine loop and the teardown, on the calling thread, which
// becomes the engine thread.
#ifndef OV_BRIDGE_ENGINE_SESSION_H
#define OV_BRIDGE_ENGINE_SESSION_H

#include "session/session.h"

namespace ov_bridge {

// SDL_main's results.
constexpr int kEngineSessionRan = 0;
constexpr int kEngineSessionFailed = 1;
constexpr int kEngineNoSession = 2;

// Runs the Session to its end and answers kEngineSessionFailed when it ended failed, else
// kEngineSessionRan. Sets completed on every path; the caller still hands the Session back.
int runEngineSession(Session &session);

}  // namespace ov_bridge

#endif

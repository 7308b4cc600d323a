// What a lifecycle event from Java does on the engine thread.
#ifndef OV_BRIDGE_LIFECYCLE_TASKS_H
#define OV_BRIDGE_LIFECYCLE_TASKS_H

#include <cstdint>

#include "ov_renpy/runtime_records.h"
#include "session/session.h"

namespace ov_bridge {

// Engine thread, with the Session's runtime. The host's steps 1 to 4; stop and pause first
// release held input (the SDL 3 host's reset when that host is bound, else the substrate's
// keyboard reset when it has one).
void runHostLifecycleStep(Session &session, uint32_t type, const OVRenPyLifecycleDetailsV1 &details);

// Engine thread, with the Session's runtime. Every other type. 8 and 9 are the system's audio
// interruptions, identified by the id in detail: ids of one Session only grow, so an id that
// does not grow begins nothing and an end whose id is not the last begun ends nothing. They are
// merged with the game's own audio pause into the one interruption the runtime sees. 10 (audio
// output restart) waits for the end of that interruption and is dropped during it. Any other
// type goes to the runtime unchanged.
void runAudioOrOtherLifecycle(Session &session, uint32_t type, const OVRenPyLifecycleDetailsV1 &details);

}  // namespace ov_bridge

#endif

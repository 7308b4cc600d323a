// The five host callbacks the bridge hands to the runtime's create. The runtime calls them on the
// worker thread with the Session as user; each stores its values in the Session's status fields
// under its statusMutex, which is all they share with snapshot and reportSessionFailure. They
// never call back into the runtime.
#ifndef OV_BRIDGE_RUNTIME_NOTIFICATIONS_H
#define OV_BRIDGE_RUNTIME_NOTIFICATIONS_H

#include <cstdint>

#include "ov_renpy/runtime_records.h"
#include "session/session.h"

namespace ov_bridge {

// Once a failure was reported, only a later failed state (5) replaces state and reason.
void onRuntimeStateChanged(void *user, uint32_t state, uint32_t reason);
// Writes the line to the Android log at the level's priority and keeps it in the log ring.
void onRuntimeLog(void *user, uint32_t level, const char *text);
void onRuntimeInteraction(void *user, uint32_t flags, uint64_t changeCount, uint64_t skipBlockedCount);
// Start-up flag 0x10 (first frame) sets firstFrame for the rest of the session.
void onRuntimeStartupProgress(void *user, uint32_t stage, uint64_t done, uint64_t total, uint32_t flags,
                              uint64_t sequence);
void onRuntimeGameProgress(void *user, uint32_t status, uint64_t seen, uint64_t total, uint64_t sequence);

// The callbacks record for create, with session as user. The Session must outlive the runtime.
void fillRuntimeHostCallbacks(Session &session, OVRenPyRuntimeHostCallbacksV1 &callbacks);

}  // namespace ov_bridge

#endif

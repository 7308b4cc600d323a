// The status snapshot that NativeRenPy.snapshot answers: one JSON object, no white space.
#ifndef OV_BRIDGE_SNAPSHOT_JSON_H
#define OV_BRIDGE_SNAPSHOT_JSON_H

#include <cstdint>
#include <string>

#include "session/session.h"

namespace ov_bridge {

// The answer when no Session exists.
constexpr const char kNoSessionSnapshot[] = "{\"state\":0,\"completed\":false}";

// The runtime's presented-frame count while it lives (0 when it does not answer), else the count
// it gave last before SDL_main let it go. Takes the Session's runtimeMutex, so the handle stays
// live for the call.
uint64_t presentedFrames(Session &session);
// The same from the live runtime only; the caller holds the runtimeMutex.
uint64_t livePresentedFrames(Session &session);

// The snapshot object of the Session, logs oldest first. The caller holds its statusMutex.
std::string writeSnapshotJson(const Session &session, uint64_t presentedFrames);

}  // namespace ov_bridge

#endif

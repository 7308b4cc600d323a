// The one audio interruption the runtime sees, merged from the system's interruptions and the
// game's own audio pause (the bits of Session::audioInterruptionMask).
#ifndef OV_BRIDGE_AUDIO_INTERRUPTION_H
#define OV_BRIDGE_AUDIO_INTERRUPTION_H

#include <cstdint>

#include "session/session.h"

namespace ov_bridge {

// Engine thread, with the Session's runtime. Stores newMask; when the mask leaves 0 a new
// interruption begins (lifecycle 8 with the next sequence number), when it returns to 0 the
// interruption ends (lifecycle 9 with resumeValue and the same number). Other changes send
// nothing.
void changeAudioInterruptionMask(Session &session, uint32_t newMask, uint32_t resumeValue);

}  // namespace ov_bridge

#endif

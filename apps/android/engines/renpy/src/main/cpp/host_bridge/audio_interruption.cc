/*
 * Turns changes of a bit mask into paired begin and end lifecycle events for the runtime; the
 * Session keeps the mask and the sequence number between calls.
 */
#include "host_bridge/audio_interruption.h"

#include "ov_renpy/runtime_codes.h"

namespace ov_bridge {

void changeAudioInterruptionMask(Session &session, uint32_t newMask, uint32_t resumeValue) {
  const uint32_t oldMask = session.audioInterruptionMask;
  session.audioInterruptionMask = newMask;
  OVRenPyLifecycleDetailsV1 details{};
  details.size = OV_RENPY_LIFECYCLE_DETAILS_SIZE;
  // With the sequence at 4, the masks 0, 1, 3, 2, 0 send a begin numbered 5 on the first change
  // and an end numbered 5 on the last.
  if (oldMask == 0 && newMask != 0) {
    details.value = 0;
    details.detail = ++session.audioInterruptionSequence;
    session.api->forward_lifecycle_with_details(session.runtime, OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN,
                                                &details);
  } else if (oldMask != 0 && newMask == 0) {
    details.value = resumeValue;
    details.detail = session.audioInterruptionSequence;
    session.api->forward_lifecycle_with_details(session.runtime, OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END,
                                                &details);
  }
}

}  // namespace ov_bridge

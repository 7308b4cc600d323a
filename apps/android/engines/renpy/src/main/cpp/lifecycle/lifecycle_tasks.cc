/*
 * Applies lifecycle events on the engine thread. Host steps release held input where needed and
 * are then forwarded. System audio interruptions are not forwarded directly: they set or clear one
 * bit of the Session's interruption mask, and changeAudioInterruptionMask takes it from there. The
 * last id begun, also kept in the Session, decides which of them count.
 */
#include "lifecycle/lifecycle_tasks.h"

#include "host_bridge/audio_interruption.h"
#include "ov_renpy/runtime_codes.h"

namespace ov_bridge {
namespace {

void resetHeldInput(Session &session) {
  const OVRenPySDL3HostOps *sdl3 = session.sdl3HostOps.load();
  // A bound SDL 3 host takes over the reset completely: even when it has no reset_input, the
  // substrate is not asked.
  if (sdl3 != nullptr) {
    if (sdl3->reset_input != nullptr) sdl3->reset_input();
    return;
  }
  // substrate is stored on this thread, so it is read here without atomic_load.
  if (session.substrate != nullptr && session.substrate->initRecord.reset_keyboard_state != nullptr) {
    session.substrate->initRecord.reset_keyboard_state();
  }
}

void forward(Session &session, uint32_t type, const OVRenPyLifecycleDetailsV1 &details) {
  session.api->forward_lifecycle_with_details(session.runtime, type, &details);
}

void beginSystemInterruption(Session &session, uint64_t id) {
  // With 5 as the last id, a begin of 5 or 4 stops here and leaves the mask alone.
  if (id == 0 || id <= session.lastSystemInterruptionId) return;
  session.lastSystemInterruptionId = id;
  changeAudioInterruptionMask(session, session.audioInterruptionMask | kSystemAudioInterruption, 0);
}

void endSystemInterruption(Session &session, uint64_t id, uint32_t value) {
  // The id outlives its end, so a repeated end passes this check and clears a bit that is already
  // clear.
  if (id != session.lastSystemInterruptionId) return;
  changeAudioInterruptionMask(session, session.audioInterruptionMask & ~kSystemAudioInterruption,
                              value & OV_RENPY_LIFECYCLE_RESUME_AUDIO);
}

}  // namespace

void runHostLifecycleStep(Session &session, uint32_t type, const OVRenPyLifecycleDetailsV1 &details) {
  if (type == OV_RENPY_LIFECYCLE_STOP || type == OV_RENPY_LIFECYCLE_PAUSE) resetHeldInput(session);
  forward(session, type, details);
}

void runAudioOrOtherLifecycle(Session &session, uint32_t type, const OVRenPyLifecycleDetailsV1 &details) {
  switch (type) {
    case OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN:
      beginSystemInterruption(session, details.detail);
      break;
    case OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END:
      endSystemInterruption(session, details.detail, details.value);
      break;
    case OV_RENPY_LIFECYCLE_AUDIO_OUTPUT_RESTART:
      if (session.audioInterruptionMask == 0) forward(session, type, details);
      break;
    default:
      forward(session, type, details);
      break;
  }
}

}  // namespace ov_bridge

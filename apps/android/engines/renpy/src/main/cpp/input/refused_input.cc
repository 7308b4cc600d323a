/*
 * Hands input records to the runtime and turns its refusals into warnings in the log. Both senders
 * pass the runtime's answer straight to noteInputStatus, which remembers in a bit mask on the
 * Session what it has already reported. The mask has no lock, so these functions belong on the
 * engine thread.
 */
#include "input/refused_input.h"

#include <cstdio>

#include "ov_renpy/runtime_codes.h"
#include "snapshot/runtime_notifications.h"

namespace ov_bridge {
namespace {

const char *statusMeaning(int32_t status) {
  switch (status) {
    case OV_RENPY_STATUS_INVALID:
      return "invalid argument or record";
    case OV_RENPY_STATUS_UNSUPPORTED:
      return "unsupported record version or descriptor";
    case OV_RENPY_STATUS_MEDIA_VERSION:
      return "media library version mismatch";
    case OV_RENPY_STATUS_WRONG_STATE:
      return "wrong state, busy or not owned";
    case OV_RENPY_STATUS_INPUT_REFUSED:
      return "input refused";
    case OV_RENPY_STATUS_FAILURE:
      return "failure";
    case OV_RENPY_STATUS_NOT_MAIN_THREAD:
      return "called off the engine's main thread";
    default:
      return "unknown status";
  }
}

}  // namespace

void noteInputStatus(Session &session, const char *call, int32_t status) {
  if (status == OV_RENPY_STATUS_OK) return;
  // Statuses 1 to 7 have a bit each; anything else shares bit 0.
  const uint32_t bit = status > 0 && status < 32 ? 1u << status : 1u;
  // Status 3 maps to bit 8. The mask does not record the call, so a 3 from send_text also silences
  // a later 3 from send_input.
  if ((session.refusedInputStatuses & bit) != 0) return;
  session.refusedInputStatuses |= bit;
  char line[256];
  // snprintf cuts a line that is too long and still terminates it.
  std::snprintf(line, sizeof line, "input refused: %s answered %d (%s); later refusals with %d are not logged", call,
                static_cast<int>(status), statusMeaning(status), static_cast<int>(status));
  onRuntimeLog(&session, OV_RENPY_LOG_WARNING, line);
}

void sendInput(Session &session, const OVRenPyInputEventV1 &event) {
  noteInputStatus(session, "send_input", session.api->send_input(session.runtime, &event));
}

void sendExtendedInput(Session &session, const OVRenPyExtendedInputEventV1 &event) {
  noteInputStatus(session, "send_extended_input", session.api->send_extended_input(session.runtime, &event));
}

}  // namespace ov_bridge

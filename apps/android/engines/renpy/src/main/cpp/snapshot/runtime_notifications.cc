/*
 * Turns the runtime's notifications into Session fields that a snapshot can read later. Each
 * callback gets its Session back from the user pointer, locks statusMutex and overwrites the
 * fields it covers, so the latest call wins. Three things differ: a reported failure blocks later
 * ordinary states, the first-frame mark stays set, and log lines collect in a ring.
 */
#include "snapshot/runtime_notifications.h"

#include <android/log.h>

#include <mutex>

#include "ov_renpy/runtime_codes.h"
#include "snapshot/log_ring.h"

namespace ov_bridge {
namespace {

// Valid only for the pointer that fillRuntimeHostCallbacks stored as user.
Session &sessionOf(void *user) { return *static_cast<Session *>(user); }

int logPriority(uint32_t level) {
  switch (level) {
    case OV_RENPY_LOG_DEBUG:
      return ANDROID_LOG_DEBUG;
    case OV_RENPY_LOG_WARNING:
      return ANDROID_LOG_WARN;
    case OV_RENPY_LOG_ERROR:
      return ANDROID_LOG_ERROR;
    // Info and any unknown level end here, so a new level is still logged.
    default:
      return ANDROID_LOG_INFO;
  }
}

}  // namespace

void onRuntimeStateChanged(void *user, uint32_t state, uint32_t reason) {
  Session &session = sessionOf(user);
  std::lock_guard<std::mutex> lock(session.statusMutex);
  const bool failed = state == OV_RENPY_STATE_FAILED;
  // After state 5 with reason 4, a state 6 is dropped here and both values stay; another 5 passes
  // and brings its own reason.
  if (!failed && session.errorReported.load()) return;
  session.state = static_cast<int32_t>(state);
  session.reason = static_cast<int32_t>(reason);
  if (failed) session.errorReported.store(true);
}

void onRuntimeLog(void *user, uint32_t level, const char *text) {
  const char *line = text != nullptr ? text : "";
  // The fixed "%s" format keeps percent signs in the line from being read as conversions. Logging
  // comes before the lock, so statusMutex is not held during it.
  __android_log_print(logPriority(level), "OVRenPy", "%s", line);
  Session &session = sessionOf(user);
  std::lock_guard<std::mutex> lock(session.statusMutex);
  appendToLogRing(session.logs, line);
}

// Only the flags are kept; the two counts are ignored.
void onRuntimeInteraction(void *user, uint32_t flags, uint64_t, uint64_t) {
  Session &session = sessionOf(user);
  std::lock_guard<std::mutex> lock(session.statusMutex);
  session.interaction = flags;
}

void onRuntimeStartupProgress(void *user, uint32_t stage, uint64_t done, uint64_t total, uint32_t flags,
                              uint64_t sequence) {
  Session &session = sessionOf(user);
  std::lock_guard<std::mutex> lock(session.statusMutex);
  session.stage = stage;
  session.stageDone = done;
  session.stageTotal = total;
  session.stageFlags = flags;
  session.stageSequence = sequence;
  // Set but not cleared here: stageFlags above is overwritten by the next call and may lose the
  // bit.
  if ((flags & OV_RENPY_STARTUP_FIRST_FRAME) != 0) session.firstFrame = true;
}

void onRuntimeGameProgress(void *user, uint32_t status, uint64_t seen, uint64_t total, uint64_t sequence) {
  Session &session = sessionOf(user);
  std::lock_guard<std::mutex> lock(session.statusMutex);
  session.progressStatus = status;
  session.seen = seen;
  session.total = total;
  session.progressSequence = sequence;
}

void fillRuntimeHostCallbacks(Session &session, OVRenPyRuntimeHostCallbacksV1 &callbacks) {
  // Clears the whole record first, so no field keeps an old value.
  callbacks = OVRenPyRuntimeHostCallbacksV1{};
  callbacks.size = sizeof callbacks;
  callbacks.reserved = 0;
  callbacks.user = &session;
  callbacks.state_changed = onRuntimeStateChanged;
  callbacks.log = onRuntimeLog;
  callbacks.interaction = onRuntimeInteraction;
  callbacks.startup_progress = onRuntimeStartupProgress;
  callbacks.game_progress = onRuntimeGameProgress;
}

}  // namespace ov_bridge

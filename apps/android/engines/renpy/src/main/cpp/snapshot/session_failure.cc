#include "snapshot/session_failure.h"

#include <android/log.h>

#include <mutex>

#include "ov_renpy/runtime_codes.h"

namespace ov_bridge {
namespace {

// The reason a failure of the bridge's own is reported with.
constexpr int32_t kBridgeFailureReason = 6;
constexpr char kUnnamedFailure[] = "The native Ren'Py runtime failed.";

}  // namespace

void reportSessionFailure(Session &session, const char *text) {
  // Java shows this text to the user: a failure without one still says that it failed.
  if (text == nullptr || text[0] == '\0') text = kUnnamedFailure;
  __android_log_print(ANDROID_LOG_ERROR, "OVRenPy", "FAILURE: %s", text);
  session.errorReported.store(true);
  std::lock_guard<std::mutex> lock(session.statusMutex);
  session.state = OV_RENPY_STATE_FAILED;
  session.reason = kBridgeFailureReason;
  session.error = text;
}

}  // namespace ov_bridge

/*
 * Forwards each testing export unchanged to the bridge function that does the work, so tests reach
 * the callbacks record, the failure recorder, the JSON quoting and the snapshot without any logic
 * of their own in between.
 */
#include "testing/snapshot_testing.h"

#include "snapshot/json_quote.h"
#include "snapshot/runtime_notifications.h"
#include "snapshot/session_failure.h"
#include "snapshot/snapshot_native.h"

void ov_renpy_bridge_testing_fill_runtime_host_callbacks(ov_bridge::Session &session,
                                                         OVRenPyRuntimeHostCallbacksV1 &callbacks) {
  ov_bridge::fillRuntimeHostCallbacks(session, callbacks);
}

void ov_renpy_bridge_testing_report_session_failure(ov_bridge::Session &session, const char *text) {
  ov_bridge::reportSessionFailure(session, text);
}

std::string ov_renpy_bridge_testing_json_quote(const std::string &bytes) { return ov_bridge::jsonQuote(bytes); }

jstring ov_renpy_bridge_testing_snapshot(JNIEnv *env) { return ov_bridge::answerSnapshot(env); }

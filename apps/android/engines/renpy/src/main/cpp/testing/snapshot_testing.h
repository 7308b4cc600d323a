// Test variant exports for the runtime notifications and the snapshot: the callbacks record as
// create receives it, the failure recorder, the JSON quoting and the snapshot with any
// environment (null makes its Java string fail).
#ifndef OV_BRIDGE_SNAPSHOT_TESTING_H
#define OV_BRIDGE_SNAPSHOT_TESTING_H

#include <jni.h>

#include <string>

#include "ov_renpy/runtime_records.h"
#include "session/bridge_export.h"
#include "session/session.h"

OV_BRIDGE_EXPORT void ov_renpy_bridge_testing_fill_runtime_host_callbacks(ov_bridge::Session &session,
                                                                          OVRenPyRuntimeHostCallbacksV1 &callbacks);
OV_BRIDGE_EXPORT void ov_renpy_bridge_testing_report_session_failure(ov_bridge::Session &session, const char *text);
OV_BRIDGE_EXPORT std::string ov_renpy_bridge_testing_json_quote(const std::string &bytes);
OV_BRIDGE_EXPORT jstring ov_renpy_bridge_testing_snapshot(JNIEnv *env);

#endif

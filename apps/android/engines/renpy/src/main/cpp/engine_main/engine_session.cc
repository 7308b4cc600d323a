#include "engine_main/engine_session.h"

#include <android/log.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "engine_main/engine_settle.h"
#include "engine_main/host_geometry.h"
#include "lifecycle/surface_geometry.h"
#include "engine_main/media_host_binding.h"
#include "engine_main/runtime_create_params.h"
#include "engine_main/traceback_report.h"
#include "module_sets/module_set_bindability.h"
#include "module_sets/module_set_resolver.h"
#include "module_sets/module_set_validator.h"
#include "ov_renpy/runtime_codes.h"
#include "platform_services/platform_services.h"
#include "queues/engine_queues.h"
#include "queues/engine_wake.h"
#include "snapshot/log_ring.h"
#include "snapshot/runtime_notifications.h"
#include "snapshot/session_failure.h"
#include "snapshot/snapshot_json.h"
#include "substrate/substrate_loader.h"

namespace ov_bridge {
namespace {

constexpr char kTag[] = "OVRenPy";

bool fail(Session &session, const std::string &text) {
  reportSessionFailure(session, text.c_str());
  return false;
}

std::string lastError(const Session &session, RenPyRuntime *runtime) {
  const char *text = session.api->last_error(runtime);
  return text != nullptr ? text : std::string();
}

// The runtime's own text, else what failed with its status: a failure never reaches Java blank.
std::string failureText(const Session &session, const char *what, int status) {
  std::string text = lastError(session, session.runtime);
  if (!text.empty()) return text;
  char fallback[96];
  std::snprintf(fallback, sizeof fallback, "%s (status=%d).", what, status);
  return fallback;
}

bool isLive(uint32_t state) {
  return state == OV_RENPY_STATE_STARTING || state == OV_RENPY_STATE_RUNNING || state == OV_RENPY_STATE_STOPPING;
}

// Substrate, module set, media host and the set's binding. Nothing of the runtime is touched when
// one of them fails.
bool bindForSession(Session &session) {
  std::string error;
  std::shared_ptr<LoadedSubstrate> substrate = loadSubstrate(session.abi, error);
  if (substrate == nullptr || substrate->descriptor == nullptr || substrate->descriptor->runtime_api == nullptr) {
    return fail(session, error.empty() ? "Selected Ren'Py Python substrate is unavailable." : error);
  }
  std::atomic_store(&session.substrate, substrate);
  session.api = substrate->descriptor->runtime_api;

  const OVRenPyNativeModuleSetV1 *set = resolveNativeModuleSet(*substrate, session.setId);
  if (!validateNativeModuleSet(set, session.abi, error)) return fail(session, error);
  session.moduleSet = set;

  if (!bindMediaHost(session, mediaHostFor(*set), error)) return fail(session, error);

  const int status = session.api->bind_native_module_set(set);
  __android_log_print(ANDROID_LOG_INFO, kTag, "bind_native_module_set(abi=%s, set=%s, modules=%zu) status=%d",
                      session.abi.c_str(), set->set_id != nullptr ? set->set_id : "(null)",
                      static_cast<size_t>(set->keyed_module_count), status);
  if (status != OV_RENPY_STATUS_OK) {
    std::string reason;
    if (!moduleSetBindable(*substrate, set, reason)) {
      __android_log_print(ANDROID_LOG_ERROR, kTag, "Native module set %s cannot be bound in this process: %s",
                          set->set_id != nullptr ? set->set_id : "(null)", reason.c_str());
    }
    return fail(session, "Failed to bind Ren'Py native module set.");
  }
  return true;
}

void exportMultipersistentDirectory(const Session &session) {
  const std::string directory = session.roots[kSaveRoot] + "/.renpy-multipersistent";
  mkdir(directory.c_str(), 0700);  // an existing directory is fine
  setenv("RENPY_MULTIPERSISTENT", directory.c_str(), 1);
}

void setRuntime(Session &session, RenPyRuntime *runtime) {
  std::lock_guard<std::mutex> lock(session.runtimeMutex);
  session.runtime = runtime;
}

RenPyRuntime *takeRuntime(Session &session) {
  std::lock_guard<std::mutex> lock(session.runtimeMutex);
  RenPyRuntime *runtime = session.runtime;
  // The runtime counts presented frames only while it lives; snapshot answers the last count after.
  session.finalPresentedFrames = livePresentedFrames(session);
  session.runtime = nullptr;
  return runtime;
}

bool createRuntime(Session &session) {
  const OVRenPyRuntimeCreateParamsV1 params = runtimeCreateParams(session);
  OVRenPyRuntimeHostCallbacksV1 callbacks;
  fillRuntimeHostCallbacks(session, callbacks);
  RenPyRuntime *runtime = nullptr;
  const int status = session.api->create(&params, &callbacks, &runtime);
  setRuntime(session, runtime);
  __android_log_print(ANDROID_LOG_INFO, kTag, "runtime->create status=%d runtime=%p", status,
                      static_cast<void *>(runtime));
  if (status == OV_RENPY_STATUS_OK && runtime != nullptr) return true;

  std::string text = runtime != nullptr ? lastError(session, runtime) : std::string();
  if (text.empty()) {
    char fallback[64];
    std::snprintf(fallback, sizeof fallback, "Failed to create Ren'Py runtime (status=%d).", status);
    text = fallback;
  }
  // A handle that came with a refusal is let go, so no engine task acts on it.
  if (RenPyRuntime *refused = takeRuntime(session)) session.api->destroy(refused);
  session.api->unbind_native_module_set(session.moduleSet);
  return fail(session, text);
}

bool sendFirstGeometry(Session &session) {
  OVRenPyHostGeometryV1 geometry{};
  int pixelWidth = 0, pixelHeight = 0;
  bool stored = false;
  {
    std::lock_guard<std::mutex> lock(session.geometryMutex);
    const OVRenPyHostGeometryV1 &given = session.geometry;
    if (session.geometryValid && hostGeometryUsable(given)) {
      geometry = given;
      pixelWidth = static_cast<int>(static_cast<double>(given.width) * given.scale);
      pixelHeight = static_cast<int>(static_cast<double>(given.height) * given.scale);
      stored = true;
    }
  }
  if (!stored) {
    surfacePixelSize(session, pixelWidth, pixelHeight);
    geometry = geometryForPixels(pixelWidth, pixelHeight, ov_renpy_android_display_dpi());
  }
  const int status = session.api->update_host_geometry(session.runtime, &geometry);
  __android_log_print(ANDROID_LOG_INFO, kTag, "update_host_geometry(%dx%d scale=%.2f) status=%d", pixelWidth,
                      pixelHeight, static_cast<double>(geometry.scale), status);
  if (status != OV_RENPY_STATUS_OK) {
    return fail(session, failureText(session, "Failed to send the surface geometry to the Ren'Py runtime", status));
  }
  return true;
}

bool startRuntime(Session &session) {
  if (session.exitRequested.load()) return true;  // created, never started, destroyed below
  const int status = session.api->start(session.runtime);
  __android_log_print(ANDROID_LOG_INFO, kTag, "runtime->start status=%d", status);
  if (status != OV_RENPY_STATUS_OK) return fail(session, failureText(session, "Failed to start Ren'Py runtime", status));
  return true;
}

// The session runner runs inside one of these tasks. A stop that came before the runner ran has
// already moved the state on to 4, so the loop goes on while the session is live at all, until
// the runner has finished it.
void runEngineLoop(Session &session) {
  while (isLive(session.api->state(session.runtime)) && ov_renpy_android_run_one_main_task() != 0) {
  }
}

void reportOutcome(Session &session) {
  const uint32_t state = session.api->state(session.runtime);
  const std::string error = lastError(session, session.runtime);
  __android_log_print(ANDROID_LOG_INFO, kTag, "interpreter returned state=%d err=%s", static_cast<int>(state),
                      error.empty() ? "(none)" : error.c_str());
  if (state == OV_RENPY_STATE_FAILED) fail(session, error);
}

// While the runtime still holds the process's one runtime slot, the substrate refuses every
// bind with 4; with the slot empty a null set is refused as invalid. Nothing is bound either way.
bool runtimeStillExists(const Session &session) {
  return session.api->bind_native_module_set(nullptr) == OV_RENPY_STATUS_WRONG_STATE;
}

void destroyRuntime(Session &session) {
  RenPyRuntime *runtime = takeRuntime(session);
  if (runtime != nullptr) session.api->destroy(runtime);
  ov_renpy_android_drain_main_tasks();
  // The runtime's free may go through the worker to this thread's queue; it must have run before
  // the Session is handed back, or the runtime slot stays taken for every later session.
  runEngineTasksUntilWorkerSettled();
  if (runtime != nullptr && runtimeStillExists(session)) {
    const std::string error = lastError(session, runtime);
    __android_log_print(ANDROID_LOG_ERROR, kTag, "runtime->destroy could not free the runtime: %s",
                        error.empty() ? "(none)" : error.c_str());
    std::lock_guard<std::mutex> lock(session.statusMutex);
    appendToLogRing(session.logs, "runtime->destroy could not free the runtime: " + error);
  }
}

int result(Session &session) {
  std::lock_guard<std::mutex> lock(session.statusMutex);
  return session.state == OV_RENPY_STATE_FAILED ? kEngineSessionFailed : kEngineSessionRan;
}

}  // namespace

int runEngineSession(Session &session) {
  ov_renpy_android_register_main_thread(wakeEngineThread);
  session.started.store(true);
  if (!bindForSession(session)) {
    session.completed.store(true);
    return kEngineSessionFailed;
  }
  exportMultipersistentDirectory(session);
  const TracebackFingerprints before = takeTracebackFingerprints(session);
  if (!createRuntime(session)) {
    runEngineTasksUntilWorkerSettled();
    session.completed.store(true);
    return kEngineSessionFailed;
  }
  if (sendFirstGeometry(session) && startRuntime(session)) {
    runEngineLoop(session);
    // The runner's last notifications (the final state, the last log lines) may still wait on the
    // worker; destroy stops the notifier and would drop them, so they reach the Session first.
    runEngineTasksUntilWorkerSettled();
    reportOutcome(session);
  }
  reportNewTracebacks(session, before);
  destroyRuntime(session);
  session.completed.store(true);
  return result(session);
}

}  // namespace ov_bridge

#include "session_runner.h"

#include <stdatomic.h>
#include <stddef.h>

#include "media_audio_reset.h"
#include "python_session.h"
#include "runtime_object.h"
#include "session_outcome.h"
#include "session_python_host.h"

/* Written by the seams on the main thread, read by the runner task on the same thread. */
static _Atomic(SessionRunnerEntry) entry_override;

void session_runner_override_entry(SessionRunnerEntry entry) { atomic_store(&entry_override, entry); }

void session_runner_task(void *arg) {
  SessionRunnerEntry entry = atomic_load(&entry_override);
  (entry != NULL ? entry : session_runner_main)(arg);
}

/* The runner's own start-up steps: a stage begun (flag 4) or done (flag 8), each flushing the host
 * at once when accepted. */
enum { STEP_BEGUN = 4u, STEP_DONE = 8u };
enum { STAGE_AUDIO_POLICY = 1, STAGE_MAIN_LOOP = 2, STAGE_PYTHON_HOST = 3 };

static void begin_stage(RenPyRuntime *rt, uint32_t stage) {
  runtime_publish_startup_progress(rt, stage, 0, 1, STEP_BEGUN);
}
static void finish_stage(RenPyRuntime *rt, uint32_t stage) {
  runtime_publish_startup_progress(rt, stage, 1, 1, STEP_DONE);
}

static bool stop_requested(RenPyRuntime *rt) {
  pthread_mutex_lock(&rt->mutex);
  bool requested = rt->stop_requested != 0 || atomic_load(&rt->state) == OV_RENPY_STATE_STOPPING;
  pthread_mutex_unlock(&rt->mutex);
  return requested;
}

static const OVRenPyMediaBackendV1 *bound_backend(RenPyRuntime *rt) {
  return rt->backend.host_view != NULL ? rt->backend.backend : NULL;
}

static int configure_audio_policy(RenPyRuntime *rt) {
  const OVRenPyMediaBackendV1 *backend = bound_backend(rt);
  int status = backend != NULL ? backend->configure_audio_policy(rt->session.params.configuration_flags)
                               : OV_RENPY_STATUS_INVALID;
  if (status != OV_RENPY_STATUS_OK)
    runtime_set_error(rt, "selected media backend audio-policy configuration failed (%d)", status);
  return status;
}

static int begin_main_loop(RenPyRuntime *rt) {
  const OVRenPyMediaBackendV1 *backend = bound_backend(rt);
  int status = backend != NULL ? backend->begin_main_loop() : OV_RENPY_STATUS_INVALID;
  if (status != OV_RENPY_STATUS_OK)
    runtime_set_error(rt, "selected media backend main-loop startup failed (%d)", status);
  return status;
}

/* The backend has the last word on the session's status. */
static int end_main_loop(RenPyRuntime *rt, int status) {
  const OVRenPyMediaBackendV1 *backend = bound_backend(rt);
  int final_status = backend != NULL ? backend->end_main_loop(rt, (uint32_t)status) : OV_RENPY_STATUS_INVALID;
  rt->backend.pointer_down = 0;
  return final_status;
}

static int fail(RenPyRuntime *rt, int status, const char *text) {
  runtime_set_error(rt, "%s", text);
  return status;
}

static int queue_initial_actions(RenPyRuntime *rt) {
  uint32_t flags = rt->session.params.configuration_flags;
  uint32_t skip =
      (flags & OV_RENPY_CONFIG_UNREAD_SKIP) ? OV_CONTROL_ACTION_SKIP_UNREAD : OV_CONTROL_ACTION_SKIP_READ_ONLY;
  if (control_channel_queue_action(&rt->control, skip) != 0)
    return fail(rt, OV_RENPY_STATUS_FAILURE, "initial Ren'Py unread-skip policy failed");
  if ((flags & OV_RENPY_CONFIG_AUTO_MODE) &&
      control_channel_queue_action(&rt->control, OV_CONTROL_ACTION_TOGGLE_AUTO) != 0)
    return fail(rt, OV_RENPY_STATUS_FAILURE, "initial Ren'Py auto-mode request failed");
  return OV_RENPY_STATUS_OK;
}

static int create_host(RenPyRuntime *rt) {
  begin_stage(rt, STAGE_PYTHON_HOST);
  /* Filled after the step's flush: the bridge's locale text lives only until the next call of
   * that slot on this thread, and the flush runs queued tasks. */
  SessionPythonHostParams host_params;
  session_python_host_params(rt, &host_params);
  int status = create_python_host(&rt->session.params, &host_params.params, &rt->python_host);
  if (status != OV_RENPY_STATUS_OK)
    runtime_set_error(rt, "embedded CPython host creation failed (%d): %s", status, python_host_error(NULL));
  return status;
}

/* State 3 (only from 2), then the engine inside the Python host. */
static int run_engine(RenPyRuntime *rt) {
  runtime_enter_running(rt);
  if (stop_requested(rt)) control_channel_queue_action(&rt->control, OV_CONTROL_ACTION_STOP);
  OVRenPyPythonSessionResultV1 result = {.size = sizeof result};
  int run_status = run_python_session(rt->python_host, &result);
  char text[RUNTIME_ERROR_CAPACITY];
  int status = session_outcome(run_status, &result, python_host_error(rt->python_host), text, sizeof text);
  if (status != OV_RENPY_STATUS_OK) runtime_set_error(rt, "%s", text);
  return status;
}

/* A host that cannot be let go stays recorded for the runtime's free to try again. */
static int release_host(RenPyRuntime *rt, int status) {
  int released = release_python_host(rt->python_host);
  if (released == OV_RENPY_STATUS_OK) {
    rt->python_host = NULL;
  } else if (status == OV_RENPY_STATUS_OK) {
    runtime_set_error(rt, "embedded CPython session teardown failed (%d)", released);
    status = released;
  }
  return status;
}

/* With both channels claimed: the initial actions, the Python host, the media audio reset and the
 * engine run. */
static int run_with_channels(RenPyRuntime *rt) {
  int status = queue_initial_actions(rt);
  if (status == OV_RENPY_STATUS_OK) status = create_host(rt);
  if (status != OV_RENPY_STATUS_OK) return status;
  finish_stage(rt, STAGE_PYTHON_HOST);
  int cleanup = media_audio_reset();
  if (cleanup != OV_RENPY_STATUS_OK) {
    runtime_set_error(rt, "exact native-module media activation reset failed (%d)", cleanup);
    status = cleanup;
  } else {
    status = run_engine(rt);
  }
  return release_host(rt, status);
}

/* Claims the channels, runs, and releases what it claimed in reverse order. */
static int run_claimed(RenPyRuntime *rt) {
  control_channel_reset(&rt->control);
  if (control_channel_claim(&rt->control) != 0)
    return fail(rt, OV_RENPY_STATUS_WRONG_STATE, "another Ren'Py native control channel is active");
  int status;
  if (platform_channel_claim(&rt->platform) != 0) {
    status = fail(rt, OV_RENPY_STATUS_WRONG_STATE, "another Ren'Py native platform channel is active");
  } else {
    status = run_with_channels(rt);
    if (platform_channel_release(&rt->platform) != 0 && status == OV_RENPY_STATUS_OK)
      status = fail(rt, OV_RENPY_STATUS_FAILURE, "native platform teardown lost ownership");
  }
  if (control_channel_release(&rt->control) != 0 && status == OV_RENPY_STATUS_OK)
    status = fail(rt, OV_RENPY_STATUS_FAILURE, "native control teardown lost ownership");
  return status;
}

void session_runner_main(RenPyRuntime *rt) {
  runtime_mark_runner_active(rt);
  if (stop_requested(rt)) {
    runtime_finish_session(rt, OV_RENPY_STATUS_OK);
    return;
  }
  begin_stage(rt, STAGE_AUDIO_POLICY);
  int status = configure_audio_policy(rt);
  if (status == OV_RENPY_STATUS_OK) {
    finish_stage(rt, STAGE_AUDIO_POLICY);
    begin_stage(rt, STAGE_MAIN_LOOP);
    status = begin_main_loop(rt);
  }
  /* Nothing was set up that needs tearing down when either of those failed. */
  if (status != OV_RENPY_STATUS_OK) {
    runtime_finish_session(rt, status);
    return;
  }
  finish_stage(rt, STAGE_MAIN_LOOP);
  status = end_main_loop(rt, run_claimed(rt));
  runtime_finish_session(rt, status);
}

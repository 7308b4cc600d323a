#include "session_runner.h"

#include <stdatomic.h>
#include <stddef.h>

#include "runtime_object.h"

/* Written by the seams on the main thread, read by the runner task on the same thread. */
static _Atomic(SessionRunnerEntry) entry_override;

void session_runner_override_entry(SessionRunnerEntry entry) { atomic_store(&entry_override, entry); }

void session_runner_task(void *arg) {
  SessionRunnerEntry entry = atomic_load(&entry_override);
  (entry != NULL ? entry : session_runner_main)(arg);
}

static bool stop_requested(RenPyRuntime *rt) {
  pthread_mutex_lock(&rt->mutex);
  bool requested = rt->stop_requested != 0;
  pthread_mutex_unlock(&rt->mutex);
  return requested;
}

void session_runner_main(RenPyRuntime *rt) {
  runtime_mark_runner_active(rt);
  if (stop_requested(rt)) {
    runtime_finish_session(rt, OV_RENPY_STATUS_OK);
    return;
  }
  /* The media loop, the channels and the Python session join here; until they do a started
   * session fails cleanly rather than hanging in state 2. */
  runtime_set_error(rt, "Ren'Py session runner is unavailable in this build");
  runtime_finish_session(rt, OV_RENPY_STATUS_FAILURE);
}

#include <stdlib.h>

#include "host_bridge_client.h"
#include "module_set_binding.h"
#include "runtime_object.h"
#include "session_runner.h"

static bool state_allows_free(uint32_t state) {
  return state == OV_RENPY_STATE_CREATED || state == OV_RENPY_STATE_FAILED || state == OV_RENPY_STATE_FINISHED;
}

static bool state_is_live(uint32_t state) {
  return state == OV_RENPY_STATE_STARTING || state == OV_RENPY_STATE_RUNNING || state == OV_RENPY_STATE_STOPPING;
}

/* Takes the one right to arrange the free. Whoever wins it is the only caller that may touch the
 * runtime afterwards, until the free runs. */
static bool claim_free(RenPyRuntime *rt) {
  uint32_t expected = 0;
  return atomic_compare_exchange_strong(&rt->free_scheduled, &expected, 1);
}

static void runtime_free(RenPyRuntime *rt);

static void free_task(void *arg) { runtime_free(arg); }

/* Worker thread: runs after every delivery queued before it, then hands the free to the main
 * thread. */
static void free_after_deliveries(void *arg) { host_bridge_post_main_task(arg, free_task); }

static void arrange_claimed_free(RenPyRuntime *rt) {
  if (host_bridge_is_worker_thread() || runtime_notifier_busy(rt->notifier))
    host_bridge_post_worker_task(rt, free_after_deliveries);
  else if (!host_bridge_is_main_thread() || atomic_load(&rt->runner_active))
    host_bridge_post_main_task(rt, free_task);
  else
    runtime_free(rt);
}

void runtime_arrange_free(RenPyRuntime *rt) {
  if (claim_free(rt)) arrange_claimed_free(rt);
}

/* Main thread only. Stops early, keeping the object and the process slot, when a part cannot be
 * let go; the error text says which. */
static void runtime_free(RenPyRuntime *rt) {
  if (!host_bridge_is_main_thread()) return;
  if (atomic_load(&rt->runner_active)) {
    host_bridge_post_main_task(rt, free_task);
    return;
  }
  if (rt->python_host != NULL) {
    int released = release_python_host(rt->python_host);
    if (released != OV_RENPY_STATUS_OK) {
      runtime_set_error(rt, "embedded CPython session teardown failed (%d)", released);
      return;
    }
    rt->python_host = NULL;
  }
  if (rt->backend.host_view != NULL) {
    int unbound = rt->backend.backend->unbind(rt->backend.host_view);
    if (unbound != OV_RENPY_STATUS_OK) {
      runtime_set_error(rt, "selected media backend teardown failed (%d)", unbound);
      return;
    }
  }
  rt->backend = (MediaBackendBinding){0};
  rt->session.params.host_view = NULL;
  if (release_selected_module_set(rt->module_set) != OV_RENPY_STATUS_OK) {
    runtime_set_error(rt, "exact native-module set teardown lost ownership");
    return;
  }
  rt->module_set = NULL;
  runtime_empty_slot(rt);
  runtime_session_params_free(&rt->session);
  runtime_notifier_release(rt->notifier);
  pthread_mutex_destroy(&rt->mutex);
  platform_channel_reset(&rt->platform);
  free(rt);
}

int runtime_start(RenPyRuntime *rt) {
  if (rt == NULL) return OV_RENPY_STATUS_INVALID;
  if (!host_bridge_is_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (rt->backend.host_view == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  pthread_mutex_lock(&rt->mutex);
  if (atomic_load(&rt->state) != OV_RENPY_STATE_CREATED || atomic_load(&rt->destroy_requested)) {
    pthread_mutex_unlock(&rt->mutex);
    return OV_RENPY_STATUS_WRONG_STATE;
  }
  runtime_set_state_locked(rt, OV_RENPY_STATE_STARTING, 0);
  pthread_mutex_unlock(&rt->mutex);
  host_bridge_post_main_task(rt, session_runner_task);
  return OV_RENPY_STATUS_OK;
}

/* Tells a live session to end: the engine sees action 1, the backend ends its event loop. */
static void signal_stop(RenPyRuntime *rt) {
  if (rt->backend.host_view == NULL) return;
  control_channel_queue_action(&rt->control, OV_CONTROL_ACTION_STOP);
  rt->backend.backend->request_stop();
}

void runtime_redeliver_stop(RenPyRuntime *rt) {
  pthread_mutex_lock(&rt->mutex);
  bool requested = rt->stop_requested != 0;
  pthread_mutex_unlock(&rt->mutex);
  if (requested) signal_stop(rt);
}

int runtime_request_stop(RenPyRuntime *rt) {
  if (rt == NULL) return OV_RENPY_STATUS_INVALID;
  if (atomic_load(&rt->destroy_requested)) return OV_RENPY_STATUS_WRONG_STATE;
  pthread_mutex_lock(&rt->mutex);
  uint32_t state = atomic_load(&rt->state);
  if (state == OV_RENPY_STATE_STOPPING) {
    rt->stop_requested = 1;
  } else if (state == OV_RENPY_STATE_STARTING || state == OV_RENPY_STATE_RUNNING) {
    rt->stop_requested = 1;
    runtime_set_state_locked(rt, OV_RENPY_STATE_STOPPING, 0);
  } else {
    pthread_mutex_unlock(&rt->mutex);
    return OV_RENPY_STATUS_WRONG_STATE;
  }
  pthread_mutex_unlock(&rt->mutex);
  signal_stop(rt);
  return OV_RENPY_STATUS_OK;
}

void runtime_destroy(RenPyRuntime *rt) {
  if (rt == NULL) return;
  pthread_mutex_lock(&rt->mutex);
  uint32_t already = atomic_exchange(&rt->destroy_requested, 1);
  pthread_mutex_unlock(&rt->mutex);
  if (already) return;

  /* From here on no notification reaches the host, so it never hears of this state 4. */
  runtime_notifier_stop(rt->notifier);

  pthread_mutex_lock(&rt->mutex);
  uint32_t state = atomic_load(&rt->state);
  if (state_is_live(state)) {
    rt->stop_requested = 1;
    if (state != OV_RENPY_STATE_STOPPING) runtime_set_state_locked(rt, OV_RENPY_STATE_STOPPING, 0);
  }
  pthread_mutex_unlock(&rt->mutex);
  if (state_is_live(state)) signal_stop(rt);

  /* Done and the state are read together with the runner's finish, so exactly one of the two
   * sees both and arranges the free; in states 2 to 4 the runner does it when it ends. */
  pthread_mutex_lock(&rt->mutex);
  atomic_store(&rt->destroy_done, 1);
  bool arrange = state_allows_free(atomic_load(&rt->state)) && claim_free(rt);
  pthread_mutex_unlock(&rt->mutex);
  if (arrange) arrange_claimed_free(rt);
}

void runtime_mark_runner_active(RenPyRuntime *rt) { atomic_store(&rt->runner_active, 1); }

void runtime_enter_running(RenPyRuntime *rt) {
  pthread_mutex_lock(&rt->mutex);
  if (atomic_load(&rt->state) == OV_RENPY_STATE_STARTING) runtime_set_state_locked(rt, OV_RENPY_STATE_RUNNING, 0);
  pthread_mutex_unlock(&rt->mutex);
}

void runtime_finish_session(RenPyRuntime *rt, int status) {
  pthread_mutex_lock(&rt->mutex);
  uint32_t target = status == OV_RENPY_STATUS_OK ? OV_RENPY_STATE_FINISHED : OV_RENPY_STATE_FAILED;
  if (atomic_load(&rt->state) != target) runtime_set_state_locked(rt, target, (uint32_t)status);
  bool arrange = atomic_load(&rt->destroy_requested) && atomic_load(&rt->destroy_done) &&
                 state_allows_free(atomic_load(&rt->state)) && claim_free(rt);
  pthread_mutex_unlock(&rt->mutex);
  /* Arranged while still marked active, so a free on the main thread goes through its queue and
   * runs after the runner returns. */
  if (arrange) arrange_claimed_free(rt);
  atomic_store(&rt->runner_active, 0);
}

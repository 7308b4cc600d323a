/*
 * Builds a runtime on the main thread and takes back the finished steps when a later one fails.
 * The arguments are checked first, then the bound module set is claimed, the object allocated, a
 * media backend chosen, the session built and the process slot taken; binding the host view comes
 * last. Until the slot is taken, abandon undoes the work directly. After that, a failure must go
 * through the ordinary free path, which also empties the slot.
 */
#include <stdlib.h>
#include <string.h>

#include "host_bridge_client.h"
#include "module_set_binding.h"
#include "runtime_object.h"

/* Undoes what create built after the module set claim; answers create's status: 6 when the set's
 * release failed too, else the given one. */
static int abandon(RenPyRuntime *rt, bool built, int status) {
  /* Read before free(rt), since the set is released last and rt is gone by then. */
  const OVRenPyNativeModuleSetV1 *set = rt->module_set;
  if (built) {
    /* A non-null notifier also proves that the mutex is live: build_session makes the mutex first
       and destroys it itself if the notifier fails. Testing the notifier thus avoids destroying a
       mutex that was never made or is already gone. */
    if (rt->notifier != NULL) {
      runtime_notifier_release(rt->notifier);
      pthread_mutex_destroy(&rt->mutex);
    }
    runtime_session_params_free(&rt->session);
    platform_channel_reset(&rt->platform);
  }
  free(rt);
  return release_selected_module_set(set) != OV_RENPY_STATUS_OK ? OV_RENPY_STATUS_FAILURE : status;
}

static bool build_session(RenPyRuntime *rt, const OVRenPyRuntimeCreateParamsV1 *params,
                          const OVRenPyRuntimeHostCallbacksV1 *callbacks) {
  if (!runtime_session_params_build(&rt->session, params)) return false;
  /* Must follow the params build, because it reads the permissions and features stored in the
     session. */
  if (platform_channel_configure(&rt->platform, rt->session.params.platform_permissions, rt->session.features) != 0)
    return false;
  if (pthread_mutex_init(&rt->mutex, NULL) != 0) return false;
  rt->notifier = runtime_notifier_create(callbacks);
  if (rt->notifier == NULL) {
    pthread_mutex_destroy(&rt->mutex);
    return false;
  }
  atomic_store(&rt->state, OV_RENPY_STATE_CREATED);
  return true;
}

int runtime_create(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyRuntimeHostCallbacksV1 *callbacks,
                   RenPyRuntime **out) {
  if (out == NULL) return OV_RENPY_STATUS_INVALID;
  *out = NULL;
  if (!host_bridge_is_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  int status = ov_renpy_create_params_status(params);
  if (status != OV_RENPY_STATUS_OK) return status;
  if (!ov_renpy_host_callbacks_acceptable(callbacks)) return OV_RENPY_STATUS_INVALID;

  const OVRenPyNativeModuleSetV1 *set = NULL;
  status = claim_selected_module_set(&set);
  if (status != OV_RENPY_STATUS_OK) return status;

  RenPyRuntime *rt = calloc(1, sizeof *rt);
  if (rt == NULL) {
    release_selected_module_set(set);
    return OV_RENPY_STATUS_FAILURE;
  }
  rt->module_set = set;

  /* The platform channel is not initialised yet, so failure here passes false and abandon skips
     the session clean-up. */
  status = choose_media_backend(set, &rt->backend);
  if (status != OV_RENPY_STATUS_OK) return abandon(rt, false, status);

  control_channel_init(&rt->control);
  platform_channel_init(&rt->platform, NULL, NULL, NULL, NULL, NULL);
  atomic_init(&rt->destroy_requested, 0);
  atomic_init(&rt->destroy_done, 0);
  atomic_init(&rt->free_scheduled, 0);

  if (!build_session(rt, params, callbacks)) return abandon(rt, true, OV_RENPY_STATUS_FAILURE);

  control_channel_set_interaction_sink(&rt->control, runtime_interaction_sink, rt);
  control_channel_set_progress_sink(&rt->control, runtime_progress_sink, rt);
  control_channel_set_startup_sink(&rt->control, runtime_startup_sink, rt);
  control_channel_set_exception_sink(&rt->control, runtime_exception_sink, rt);

  /* Last step that may fail into abandon, which does not know about the slot. */
  if (!runtime_claim_slot(rt)) return abandon(rt, true, OV_RENPY_STATUS_WRONG_STATE);

  void *host_view = params->host_view;
  if (host_view == NULL) {
    *out = rt;
    return OV_RENPY_STATUS_OK;
  }
  /* On failure backend.host_view is still NULL, so runtime_free skips the unbind of a view that
     was never bound, and the caller's out stays NULL. */
  int bound = rt->backend.backend != NULL ? rt->backend.backend->bind(host_view) : OV_RENPY_STATUS_INVALID;
  if (bound != OV_RENPY_STATUS_OK) {
    /* The runtime holds the slot now: it leaves through the normal free path. */
    atomic_store(&rt->destroy_requested, 1);
    runtime_notifier_stop(rt->notifier);
    atomic_store(&rt->destroy_done, 1);
    runtime_arrange_free(rt);
    return bound;
  }
  rt->backend.host_view = host_view;
  rt->session.params.host_view = host_view;
  rt->backend.pointer_down = 0;
  *out = rt;
  return OV_RENPY_STATUS_OK;
}

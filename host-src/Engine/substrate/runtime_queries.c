/*
 * Answers queries about a runtime: the state from an atomic, the error text as a copy made under
 * the mutex, the interaction counts from the control channel. A null handle gets an answer of its
 * own in each query.
 */
#include <string.h>

#include "runtime_object.h"

uint32_t runtime_state(RenPyRuntime *rt) { return rt != NULL ? atomic_load(&rt->state) : OV_RENPY_STATE_NONE; }

const char *runtime_last_error(RenPyRuntime *rt) {
  /* Each thread's copy stays valid until that thread asks again. */
  static _Thread_local char copy[RUNTIME_ERROR_CAPACITY];
  if (rt == NULL) return "RenPyRuntime is null";
  pthread_mutex_lock(&rt->mutex);
  memcpy(copy, rt->error, sizeof copy);
  pthread_mutex_unlock(&rt->mutex);
  return copy;
}

int runtime_interaction_state(RenPyRuntime *rt, OVRenPyInteractionStateV1 *out) {
  /* The caller must fill in out->size before the call. */
  if (rt == NULL || out == NULL || out->size < OV_RENPY_INTERACTION_STATE_SIZE) return OV_RENPY_STATUS_INVALID;
  if (atomic_load(&rt->destroy_requested)) return OV_RENPY_STATUS_WRONG_STATE;
  uint32_t flags = 0;
  uint64_t change_count = 0, skip_blocked_count = 0;
  /* Nothing is written to out until the snapshot has succeeded. The frame count is read separately
     afterwards, so it may be newer than the other counts. */
  if (control_channel_interaction_snapshot(&rt->control, &flags, &change_count, &skip_blocked_count) != 0)
    return OV_RENPY_STATUS_FAILURE;
  out->flags = flags;
  out->change_count = change_count;
  out->skip_blocked_count = skip_blocked_count;
  out->presented_frames = control_channel_presented_frames(&rt->control);
  return OV_RENPY_STATUS_OK;
}

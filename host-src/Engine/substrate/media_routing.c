/*
 * Guards the way from the host to the bound media backend. An entry checks its arguments, then the
 * calling thread, a pending destroy and, for most entries, the bound view and the run state,
 * before handing the call to the backend. Some host commands are queued on the control channel
 * instead. The binding remembers one held pointer, which pointer events, lifecycle changes and
 * input resets keep in step with what the backend accepted.
 */
#include "media_routing.h"

#include "host_bridge_client.h"
#include "runtime_object.h"

/* The checks every main-thread routing entry starts with: 0 to go on. */
static int bound_entry_status(RenPyRuntime *rt) {
  /* The thread comes first because the binding read below belongs to the engine's main thread.
     With no bridge bound the answer is 0, so the call is refused here. */
  if (!host_bridge_is_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (atomic_load(&rt->destroy_requested)) return OV_RENPY_STATUS_WRONG_STATE;
  if (rt->backend.host_view == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  return OV_RENPY_STATUS_OK;
}

/* The state is loaded once, so both comparisons judge the same value even if another thread
   changes it in between. */
static bool running_or_stopping(RenPyRuntime *rt) {
  uint32_t state = atomic_load(&rt->state);
  return state == OV_RENPY_STATE_RUNNING || state == OV_RENPY_STATE_STOPPING;
}

/* There is no run-state check, so geometry is passed on whenever a view is bound and no destroy is
   pending. */
int runtime_update_host_geometry(RenPyRuntime *rt, const OVRenPyHostGeometryV1 *geometry) {
  if (rt == NULL) return OV_RENPY_STATUS_INVALID;
  int status = bound_entry_status(rt);
  if (status != OV_RENPY_STATUS_OK) return status;
  if (rt->backend.backend == NULL) return OV_RENPY_STATUS_INVALID;
  return rt->backend.backend->update_geometry(geometry);
}

/* The backend released every held pointer: a later down of any id starts afresh. */
static void forget_pointer(RenPyRuntime *rt) { rt->backend.pointer_down = 0; }

int runtime_forward_lifecycle_with_details(RenPyRuntime *rt, uint32_t type, const OVRenPyLifecycleDetailsV1 *details) {
  if (rt == NULL) return OV_RENPY_STATUS_INVALID;
  int status = bound_entry_status(rt);
  if (status != OV_RENPY_STATUS_OK) return status;
  if (rt->backend.backend == NULL) return OV_RENPY_STATUS_INVALID;
  status = rt->backend.backend->forward_lifecycle(type, details);
  /* The pointer is forgotten only when the backend accepted the stop or pause. After a refusal it
     still counts as held, so its up or cancel can still be routed. */
  if (status == OV_RENPY_STATUS_OK && (type == OV_RENPY_LIFECYCLE_STOP || type == OV_RENPY_LIFECYCLE_PAUSE))
    forget_pointer(rt);
  return status;
}

/* Host command details that become control actions; 0 for those that go to the backend. */
static uint32_t command_action(int32_t detail) {
  switch (detail) {
    case OV_RENPY_HOST_COMMAND_ACTION_4: return OV_CONTROL_ACTION_4;
    case OV_RENPY_HOST_COMMAND_TOGGLE_AUTO: return OV_CONTROL_ACTION_TOGGLE_AUTO;
    case OV_RENPY_HOST_COMMAND_ACTION_8: return OV_CONTROL_ACTION_8;
    case OV_RENPY_HOST_COMMAND_ACTION_16: return OV_CONTROL_ACTION_COUNT_16;
    case OV_RENPY_HOST_COMMAND_SKIP_UNREAD: return OV_CONTROL_ACTION_SKIP_UNREAD;
    case OV_RENPY_HOST_COMMAND_SKIP_READ_ONLY: return OV_CONTROL_ACTION_SKIP_READ_ONLY;
    default: return 0;
  }
}

/* One pointer at a time. After a down of id 0, a second down of 0 is a wrong state, a down of 1 is
   refused input, and a move or up of 1 is a wrong state. The up of 0 frees the slot, and then a
   down of 1 is accepted. */
static int route_pointer(RenPyRuntime *rt, const OVRenPyInputEventV1 *event) {
  MediaBackendBinding *b = &rt->backend;
  if (event->pointer_id < 0) return OV_RENPY_STATUS_INVALID;
  bool same = b->pointer_down && b->pointer_id == event->pointer_id;
  if (event->type == OV_RENPY_INPUT_POINTER_DOWN) {
    if (b->pointer_down) return same ? OV_RENPY_STATUS_WRONG_STATE : OV_RENPY_STATUS_INPUT_REFUSED;
  } else if (!same) {
    return OV_RENPY_STATUS_WRONG_STATE;
  }
  int status = b->backend->send_input(event);
  if (status != OV_RENPY_STATUS_OK) return status;
  /* The record changes only after the backend took the event: a refused down leaves nothing held,
     and a refused up leaves the pointer held so that the up can be sent again. */
  if (event->type == OV_RENPY_INPUT_POINTER_DOWN) {
    b->pointer_down = 1;
    b->pointer_id = event->pointer_id;
  } else if (event->type == OV_RENPY_INPUT_POINTER_UP || event->type == OV_RENPY_INPUT_POINTER_CANCEL) {
    b->pointer_down = 0;
  }
  return status;
}

static int route_input(RenPyRuntime *rt, const OVRenPyInputEventV1 *event) {
  if (rt->backend.backend == NULL) return OV_RENPY_STATUS_INVALID;
  /* Applies to every event type, host commands included. */
  if (event->modifiers != 0) return OV_RENPY_STATUS_INPUT_REFUSED;
  if (event->type == OV_RENPY_INPUT_HOST_COMMAND) {
    uint32_t action = command_action(event->code);
    if (action == 0) return rt->backend.backend->send_input(event);
    return control_channel_queue_action(&rt->control, action) == 0 ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_WRONG_STATE;
  }
  /* Relies on the pointer types having consecutive values from down to cancel. */
  if (event->type >= OV_RENPY_INPUT_POINTER_DOWN && event->type <= OV_RENPY_INPUT_POINTER_CANCEL)
    return route_pointer(rt, event);
  return rt->backend.backend->send_input(event);
}

int runtime_send_input(RenPyRuntime *rt, const OVRenPyInputEventV1 *event) {
  /* A larger size is accepted, so a caller with a longer event struct still works; a smaller one
     would make the later reads run past its end. */
  if (rt == NULL || event == NULL || event->size < OV_RENPY_INPUT_EVENT_SIZE) return OV_RENPY_STATUS_INVALID;
  int status = bound_entry_status(rt);
  if (status != OV_RENPY_STATUS_OK) return status;
  /* Also nested in a progress flush: the flush only drains the queue, and input taken and then
   * dropped there would leave a pointer or key held. */
  if (!running_or_stopping(rt)) return OV_RENPY_STATUS_WRONG_STATE;
  return route_input(rt, event);
}

int runtime_send_text(RenPyRuntime *rt, const char *utf8, uint32_t length) {
  if (rt == NULL || !runtime_text_acceptable(utf8, length)) return OV_RENPY_STATUS_INVALID;
  int status = bound_entry_status(rt);
  if (status != OV_RENPY_STATUS_OK) return status;
  if (!running_or_stopping(rt)) return OV_RENPY_STATUS_WRONG_STATE;
  if (rt->backend.backend == NULL) return OV_RENPY_STATUS_INVALID;
  /* Checked again: the caller's buffer is read once more by the backend. */
  if (!runtime_text_acceptable(utf8, length)) return OV_RENPY_STATUS_INVALID;
  return rt->backend.backend->send_text(utf8, length);
}

/* Differs from runtime_send_input: it asks for a backend but not for a bound view, and a runtime
   that is already stopping is refused. A reset is let through in any state, so held input can be
   released outside a normal run too. */
int runtime_send_extended_input(RenPyRuntime *rt, const OVRenPyExtendedInputEventV1 *event) {
  if (rt == NULL || event == NULL || event->size < OV_RENPY_EXTENDED_INPUT_EVENT_SIZE || event->reserved != 0)
    return OV_RENPY_STATUS_INVALID;
  if (!host_bridge_is_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (atomic_load(&rt->destroy_requested)) return OV_RENPY_STATUS_WRONG_STATE;
  const OVRenPyMediaBackendV1 *backend = rt->backend.backend;
  if (backend == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  /* The slot is optional in the backend table, so a null here is an ordinary answer and not a
     broken backend. */
  if (backend->send_extended_input == NULL) return OV_RENPY_STATUS_INPUT_REFUSED;
  if (event->type != OV_RENPY_EXT_RESET_INPUT && atomic_load(&rt->state) != OV_RENPY_STATE_RUNNING)
    return OV_RENPY_STATUS_WRONG_STATE;
  int status = backend->send_extended_input(event);
  if (status == OV_RENPY_STATUS_OK && event->type == OV_RENPY_EXT_RESET_INPUT) forget_pointer(rt);
  return status;
}

/* Gives 0 both for a null runtime and for one without a backend. */
uint32_t runtime_input_capabilities(RenPyRuntime *rt) {
  if (rt == NULL || rt->backend.backend == NULL) return 0;
  return rt->backend.backend->capabilities;
}

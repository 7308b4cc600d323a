/*
 * Gives the host one table of function pointers into the runtime, with the same functions also
 * reachable as exported symbols. Apart from the version query, the entries pass their arguments on
 * unchanged and hand back the runtime's answer; bind and unbind alone make checks of their own
 * first. A session goes in order: bind a set, create a runtime, which claims that set, start it,
 * send input, ask it to stop, then destroy it, which releases the set once the object is freed. No
 * state is kept here.
 */
#include "runtime_api_table.h"

#include "host_bridge_client.h"
#include "media_routing.h"
#include "module_set_binding.h"
#include "runtime_object.h"
#include "substrate_export.h"

/* One hidden entry per slot; the table points at these and each is exported under its
 * ov_renpy_runtime_v1_ name as an alias. */
static uint32_t api_abi_version(void) { return OV_RENPY_RUNTIME_ABI_VERSION; }

/* Needs a set bound beforehand on the same thread, because runtime_create claims it and returns
   the claim's status when there is none. A non-null out is set to NULL before the other checks, so
   after a failure the caller never holds a half-built runtime. */
static int api_create(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyRuntimeHostCallbacksV1 *callbacks,
                      RenPyRuntime **out) {
  return runtime_create(params, callbacks, out);
}

/* The object may outlive this call: with a session still running, the free is arranged when the
   runner finishes. The caller must treat rt as gone in either case. */
static void api_destroy(RenPyRuntime *rt) { runtime_destroy(rt); }

static int api_update_host_geometry(RenPyRuntime *rt, const OVRenPyHostGeometryV1 *geometry) {
  return runtime_update_host_geometry(rt, geometry);
}

static int api_forward_lifecycle_with_details(RenPyRuntime *rt, uint32_t type, const OVRenPyLifecycleDetailsV1 *details) {
  return runtime_forward_lifecycle_with_details(rt, type, details);
}

/* Success means the session was queued on the main thread, not that it is running yet; the queued
   task does the rest. A runtime created without a host view gets WRONG_STATE here. */
static int api_start(RenPyRuntime *rt) { return runtime_start(rt); }
/* Returns once the stop has been signalled, without waiting for the session to end. Outside the
   starting, running and stopping states it answers WRONG_STATE. */
static int api_request_stop(RenPyRuntime *rt) { return runtime_request_stop(rt); }
static int api_send_input(RenPyRuntime *rt, const OVRenPyInputEventV1 *event) { return runtime_send_input(rt, event); }

/* The length is passed on as given; nothing here measures utf8 or looks for a terminator. */
static int api_send_text(RenPyRuntime *rt, const char *utf8, uint32_t length) {
  return runtime_send_text(rt, utf8, length);
}

static int api_interaction_state(RenPyRuntime *rt, OVRenPyInteractionStateV1 *out) {
  return runtime_interaction_state(rt, out);
}

static uint32_t api_state(RenPyRuntime *rt) { return runtime_state(rt); }
static const char *api_last_error(RenPyRuntime *rt) { return runtime_last_error(rt); }

/* The bridge binds a set before every create; none may be bound while a runtime exists. */
static int api_bind_native_module_set(const OVRenPyNativeModuleSetV1 *set) {
  /* The binding makes the calling thread the set's owner and lets no other thread claim it. Since
     create runs on the main thread only, a set bound elsewhere could never be claimed. */
  if (!host_bridge_is_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  /* A destroyed runtime whose free is still queued keeps its place until that free runs, so a new
     bind can be refused for a while after destroy returns. */
  if (runtime_current() != NULL) return OV_RENPY_STATUS_WRONG_STATE;
  return bind_selected_module_set(set);
}

/* Serves a bind that no successful claim followed. Once create has claimed the set, releasing it
   also unbinds it, both on create's own failure path and when the runtime is freed. */
static int api_unbind_native_module_set(const OVRenPyNativeModuleSetV1 *set) {
  if (!host_bridge_is_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  return unbind_selected_module_set(set);
}

static int api_send_extended_input(RenPyRuntime *rt, const OVRenPyExtendedInputEventV1 *event) {
  return runtime_send_extended_input(rt, event);
}

static uint32_t api_input_capabilities(RenPyRuntime *rt) { return runtime_input_capabilities(rt); }

/* Entries are tied to their slots by name, so one left out would be NULL rather than shift those
   after it. */
const OVRenPyRuntimeApiV1 runtime_api_table = {
    .magic = OV_RENPY_RUNTIME_API_MAGIC,
    .version = OV_RENPY_RUNTIME_API_VERSION,
    .size = OV_RENPY_RUNTIME_API_SIZE,
    .reserved = 0,
    .abi_version = api_abi_version,
    .create = api_create,
    .destroy = api_destroy,
    .update_host_geometry = api_update_host_geometry,
    .forward_lifecycle_with_details = api_forward_lifecycle_with_details,
    .start = api_start,
    .request_stop = api_request_stop,
    .send_input = api_send_input,
    .send_text = api_send_text,
    .interaction_state = api_interaction_state,
    .state = api_state,
    .last_error = api_last_error,
    .bind_native_module_set = api_bind_native_module_set,
    .unbind_native_module_set = api_unbind_native_module_set,
    .send_extended_input = api_send_extended_input,
    .input_capabilities = api_input_capabilities,
};

/* An alias is a second name for the same function, so a caller linking by symbol meets the same
   checks as one using the table, including the main-thread test in bind. Each prototype must be
   kept equal to that of its static target. */
uint32_t ov_renpy_runtime_v1_abi_version(void) OV_EXPORT_ALIAS(api_abi_version);
int ov_renpy_runtime_v1_create(const OVRenPyRuntimeCreateParamsV1 *params,
                               const OVRenPyRuntimeHostCallbacksV1 *callbacks, RenPyRuntime **out)
    OV_EXPORT_ALIAS(api_create);
void ov_renpy_runtime_v1_destroy(RenPyRuntime *rt) OV_EXPORT_ALIAS(api_destroy);
int ov_renpy_runtime_v1_update_host_geometry(RenPyRuntime *rt, const OVRenPyHostGeometryV1 *geometry)
    OV_EXPORT_ALIAS(api_update_host_geometry);
int ov_renpy_runtime_v1_forward_lifecycle_with_details(RenPyRuntime *rt, uint32_t type,
                                                       const OVRenPyLifecycleDetailsV1 *details)
    OV_EXPORT_ALIAS(api_forward_lifecycle_with_details);
int ov_renpy_runtime_v1_start(RenPyRuntime *rt) OV_EXPORT_ALIAS(api_start);
int ov_renpy_runtime_v1_request_stop(RenPyRuntime *rt) OV_EXPORT_ALIAS(api_request_stop);
int ov_renpy_runtime_v1_send_input(RenPyRuntime *rt, const OVRenPyInputEventV1 *event) OV_EXPORT_ALIAS(api_send_input);
int ov_renpy_runtime_v1_send_text(RenPyRuntime *rt, const char *utf8, uint32_t length) OV_EXPORT_ALIAS(api_send_text);
int ov_renpy_runtime_v1_interaction_state(RenPyRuntime *rt, OVRenPyInteractionStateV1 *out)
    OV_EXPORT_ALIAS(api_interaction_state);
uint32_t ov_renpy_runtime_v1_state(RenPyRuntime *rt) OV_EXPORT_ALIAS(api_state);
const char *ov_renpy_runtime_v1_last_error(RenPyRuntime *rt) OV_EXPORT_ALIAS(api_last_error);
int ov_renpy_runtime_v1_bind_native_module_set(const OVRenPyNativeModuleSetV1 *set)
    OV_EXPORT_ALIAS(api_bind_native_module_set);
int ov_renpy_runtime_v1_unbind_native_module_set(const OVRenPyNativeModuleSetV1 *set)
    OV_EXPORT_ALIAS(api_unbind_native_module_set);
int ov_renpy_runtime_v1_send_extended_input(RenPyRuntime *rt, const OVRenPyExtendedInputEventV1 *event)
    OV_EXPORT_ALIAS(api_send_extended_input);
uint32_t ov_renpy_runtime_v1_input_capabilities(RenPyRuntime *rt) OV_EXPORT_ALIAS(api_input_capabilities);

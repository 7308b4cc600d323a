#include "module_set_binding.h"

#include <pthread.h>
#include <stdbool.h>
#include <stddef.h>
#include <string.h>

#include "ov_renpy/runtime_codes.h"
#include "substrate_identity.h"

/* Guarded by binding_mutex; touched from the owner thread (the engine's main thread). */
static pthread_mutex_t binding_mutex = PTHREAD_MUTEX_INITIALIZER;
static struct {
  const OVRenPyNativeModuleSetV1 *bound;
  bool claimed;
  bool active;
  pthread_t owner;
} binding;

static bool text_equals(const char *text, const char *expected) {
  return text != NULL && strcmp(text, expected) == 0;
}

/* The descriptor must be one this substrate can host. */
static int descriptor_status(const OVRenPyNativeModuleSetV1 *set) {
  if (set == NULL) return OV_RENPY_STATUS_INVALID;
  if (ov_table_check(set, OV_RENPY_NATIVE_MODULE_SET_MAGIC, OV_RENPY_NATIVE_MODULE_SET_VERSION,
                     OV_RENPY_NATIVE_MODULE_SET_SIZE) != OV_TABLE_OK ||
      set->initializer_abi != OV_SUBSTRATE_INITIALIZER_ABI)
    return OV_RENPY_STATUS_UNSUPPORTED;
  if (!text_equals(set->union_id, OV_SUBSTRATE_UNION_ID) || !text_equals(set->substrate_id, OV_SUBSTRATE_ID) ||
      !text_equals(set->abi, OV_SUBSTRATE_ABI))
    return OV_RENPY_STATUS_UNSUPPORTED;
  if (set->bind == NULL || set->unbind == NULL || set->teardown == NULL) return OV_RENPY_STATUS_INVALID;
  if (set->requirements == NULL && set->requirement_count != 0) return OV_RENPY_STATUS_INVALID;
  return OV_RENPY_STATUS_OK;
}

/* The bind and unbind hooks' results as runtime statuses. */
static int hook_status(int result) {
  switch (result) {
    case 0: return OV_RENPY_STATUS_OK;
    case 1:
    case 2: return OV_RENPY_STATUS_INVALID;
    case 3: return OV_RENPY_STATUS_UNSUPPORTED;
    default: return OV_RENPY_STATUS_FAILURE;
  }
}

static bool owned_by_caller(void) { return pthread_equal(binding.owner, pthread_self()) != 0; }

int bind_selected_module_set(const OVRenPyNativeModuleSetV1 *set) {
  int status = descriptor_status(set);
  if (status != OV_RENPY_STATUS_OK) return status;
  pthread_mutex_lock(&binding_mutex);
  if (binding.bound != NULL) {
    status = OV_RENPY_STATUS_WRONG_STATE;
  } else {
    status = hook_status(set->bind(set));
    if (status == OV_RENPY_STATUS_OK) {
      binding.bound = set;
      binding.claimed = false;
      binding.owner = pthread_self();
      binding.active = true;
    }
  }
  pthread_mutex_unlock(&binding_mutex);
  return status;
}

/* Runs the unbind hook and, on success, leaves nothing bound. Called with the mutex held. */
static int unbind_locked(const OVRenPyNativeModuleSetV1 *set) {
  int status = hook_status(set->unbind(set));
  if (status == OV_RENPY_STATUS_OK) {
    binding.bound = NULL;
    binding.claimed = false;
    binding.active = false;
  }
  return status;
}

int unbind_selected_module_set(const OVRenPyNativeModuleSetV1 *set) {
  if (set == NULL) return OV_RENPY_STATUS_INVALID;
  pthread_mutex_lock(&binding_mutex);
  int status = OV_RENPY_STATUS_WRONG_STATE;
  if (binding.bound == set && !binding.claimed && binding.active && owned_by_caller()) status = unbind_locked(set);
  pthread_mutex_unlock(&binding_mutex);
  return status;
}

int claim_selected_module_set(const OVRenPyNativeModuleSetV1 **out) {
  if (out == NULL) return OV_RENPY_STATUS_INVALID;
  *out = NULL;
  pthread_mutex_lock(&binding_mutex);
  int status = OV_RENPY_STATUS_WRONG_STATE;
  if (binding.bound != NULL && !binding.claimed && binding.active && owned_by_caller()) {
    binding.claimed = true;
    *out = binding.bound;
    status = OV_RENPY_STATUS_OK;
  }
  pthread_mutex_unlock(&binding_mutex);
  return status;
}

int release_selected_module_set(const OVRenPyNativeModuleSetV1 *set) {
  if (set == NULL) return OV_RENPY_STATUS_INVALID;
  pthread_mutex_lock(&binding_mutex);
  int status = OV_RENPY_STATUS_WRONG_STATE;
  if (binding.bound == set && binding.claimed && binding.active && owned_by_caller()) status = unbind_locked(set);
  pthread_mutex_unlock(&binding_mutex);
  return status;
}

#include "module_set_binding.h"

#include <Python.h>
#include <pthread.h>
#include <stddef.h>
#include <string.h>

#include "ov_renpy/runtime_codes.h"
#include "ov_renpy_modules/live2d_binding.h"
#include "substrate_identity.h"
#include "thread_token.h"

#define TEXT_LIMIT 1024u
#define DIGEST_LENGTH 64u
#define MODULE_COUNT_MAX 4096u
#define MODULE_ENTRY_STRIDE 32u
#define KEYED_ENTRY_STRIDE 40u

enum { TABLE_FAILED = -1, TABLE_UNREGISTERED = 0, TABLE_REGISTERED = 1 };

/* Guarded by binding_mutex, the only lock of this file; touched from the owner thread (the engine's
 * main thread) except for bind. */
static pthread_mutex_t binding_mutex = PTHREAD_MUTEX_INITIALIZER;
static struct {
  const OVRenPyNativeModuleSetV1 *bound;
  bool claimed;
  bool active;
  uint64_t owner; /* ov_thread_token of the binding thread */
  int table_state;
  const OVRenPyNativeModuleBindingV1 *registered_table;
  uint64_t registered_count;
  char registered_digest[DIGEST_LENGTH + 1];
} binding;

static bool text_equals(const char *text, const char *expected) {
  return text != NULL && strcmp(text, expected) == 0;
}

static bool valid_text(const char *text) {
  return text != NULL && text[0] != '\0' && strnlen(text, TEXT_LIMIT) < TEXT_LIMIT;
}

bool is_lower_hex_digest(const char *text) {
  if (text == NULL) return false;
  for (size_t i = 0; i < DIGEST_LENGTH; ++i)
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
  return text[DIGEST_LENGTH] == '\0';
}

/* Entries are read with the record's fixed strides, whatever sizes they claim for themselves. */
static const OVRenPyNativeModuleBindingV1 *module_entry(const OVRenPyNativeModuleSetV1 *set, uint64_t i) {
  return (const OVRenPyNativeModuleBindingV1 *)((const char *)set->modules + i * MODULE_ENTRY_STRIDE);
}

static const OVRenPyNativeKeyedModuleBindingV1 *keyed_entry(const OVRenPyNativeModuleSetV1 *set, uint64_t i) {
  return (const OVRenPyNativeKeyedModuleBindingV1 *)((const char *)set->keyed_modules + i * KEYED_ENTRY_STRIDE);
}

static bool requirements_valid(const OVRenPyNativeModuleSetV1 *set) {
  for (uint64_t i = 0; i < set->requirement_count; ++i) {
    if (!valid_text(set->requirements[i])) return false;
    if (i > 0 && strcmp(set->requirements[i - 1], set->requirements[i]) >= 0) return false;
  }
  return true;
}

static bool modules_valid(const OVRenPyNativeModuleSetV1 *set) {
  for (uint64_t i = 0; i < set->module_count; ++i) {
    const OVRenPyNativeModuleBindingV1 *entry = module_entry(set, i);
    if (entry->size < MODULE_ENTRY_STRIDE || entry->index != i || !valid_text(entry->name) ||
        !valid_text(entry->init_symbol) || entry->init == NULL)
      return false;
    if (i > 0 && strcmp(module_entry(set, i - 1)->name, entry->name) >= 0) return false;
  }
  return true;
}

static bool keyed_modules_valid(const OVRenPyNativeModuleSetV1 *set) {
  for (uint64_t i = 0; i < set->keyed_module_count; ++i) {
    const OVRenPyNativeKeyedModuleBindingV1 *entry = keyed_entry(set, i);
    if (entry->size < KEYED_ENTRY_STRIDE || entry->module_index >= set->module_count || !valid_text(entry->name) ||
        !valid_text(entry->key) || !valid_text(entry->init_symbol) || entry->init == NULL ||
        strcmp(entry->name, module_entry(set, entry->module_index)->name) != 0)
      return false;
    for (uint64_t j = 0; j < i; ++j)
      if (keyed_entry(set, j)->module_index == entry->module_index) return false;
  }
  return true;
}

/* The descriptor must be one this substrate can host; the first failing check decides. */
static int descriptor_status(const OVRenPyNativeModuleSetV1 *set) {
  if (set == NULL) return OV_RENPY_STATUS_INVALID;
  if (set->magic != OV_RENPY_NATIVE_MODULE_SET_MAGIC || set->version != OV_RENPY_NATIVE_MODULE_SET_VERSION ||
      set->size < OV_RENPY_NATIVE_MODULE_SET_SIZE || set->initializer_abi != OV_SUBSTRATE_INITIALIZER_ABI)
    return OV_RENPY_STATUS_UNSUPPORTED;
  if (!text_equals(set->union_id, OV_SUBSTRATE_UNION_ID) || !text_equals(set->substrate_id, OV_SUBSTRATE_ID) ||
      !text_equals(set->abi, OV_SUBSTRATE_ABI))
    return OV_RENPY_STATUS_UNSUPPORTED;
  if (!valid_text(set->engine_profile) || !valid_text(set->engine_release) || !valid_text(set->set_id))
    return OV_RENPY_STATUS_INVALID;
  for (int i = 0; i < 3; ++i)
    if (!is_lower_hex_digest(set->digests[i])) return OV_RENPY_STATUS_INVALID;
  if (set->bind == NULL || set->unbind == NULL || set->teardown == NULL) return OV_RENPY_STATUS_INVALID;
  if ((set->requirements == NULL && set->requirement_count != 0) || set->modules == NULL ||
      set->module_count < 1 || set->module_count > MODULE_COUNT_MAX || set->keyed_modules == NULL ||
      set->keyed_module_count < 1 || set->keyed_module_count > set->module_count)
    return OV_RENPY_STATUS_INVALID;
  if (!requirements_valid(set) || !modules_valid(set) || !keyed_modules_valid(set)) return OV_RENPY_STATUS_INVALID;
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

static int teardown_status(int result) {
  switch (result) {
    case 0: return OV_RENPY_STATUS_OK;
    case 1: return OV_RENPY_STATUS_INVALID;
    case 2: return OV_RENPY_STATUS_WRONG_STATE;
    default: return OV_RENPY_STATUS_FAILURE;
  }
}

static bool owned_by_caller(void) { return binding.owner == ov_thread_token(); }

/* A set bound, claimed by the session's runtime, active, and the caller its owner. Mutex held. */
static bool claimed_by_caller(void) {
  return binding.bound != NULL && binding.claimed && binding.active && owned_by_caller();
}

/* What CPython already holds in its built-in table decides which sets can still be bound. Mutex
 * held. */
static bool table_state_allows(const OVRenPyNativeModuleSetV1 *set) {
  switch (binding.table_state) {
    case TABLE_UNREGISTERED: return true;
    case TABLE_REGISTERED:
      return set->modules == binding.registered_table && set->module_count == binding.registered_count &&
             strcmp(set->digests[2], binding.registered_digest) == 0;
    default: return false;
  }
}

int bind_selected_module_set(const OVRenPyNativeModuleSetV1 *set) {
  int status = descriptor_status(set);
  if (status != OV_RENPY_STATUS_OK) return status;
  pthread_mutex_lock(&binding_mutex);
  if (binding.bound != NULL || !table_state_allows(set)) {
    status = OV_RENPY_STATUS_WRONG_STATE;
  } else {
    status = hook_status(set->bind(set));
    if (status == OV_RENPY_STATUS_OK) {
      binding.bound = set;
      binding.claimed = false;
      binding.owner = ov_thread_token();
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
  if (binding.bound == set && claimed_by_caller()) status = unbind_locked(set);
  pthread_mutex_unlock(&binding_mutex);
  return status;
}

int selected_module_set_media_cleanup(void) {
  pthread_mutex_lock(&binding_mutex);
  int status = OV_RENPY_STATUS_WRONG_STATE;
  if (claimed_by_caller()) {
    status = teardown_status(binding.bound->teardown(binding.bound));
    if (status == OV_RENPY_STATUS_OK) OVRenPyLive2DResetLogFunction();
  }
  pthread_mutex_unlock(&binding_mutex);
  return status;
}

int find_selected_native_module(const char *name, uint32_t *initializer_abi, void (**init)(void)) {
  if (initializer_abi != NULL) *initializer_abi = 0;
  if (init != NULL) *init = NULL;
  if (!valid_text(name) || initializer_abi == NULL || init == NULL) return OV_RENPY_STATUS_INVALID;
  pthread_mutex_lock(&binding_mutex);
  int status = OV_RENPY_STATUS_WRONG_STATE;
  if (claimed_by_caller()) {
    const OVRenPyNativeModuleSetV1 *set = binding.bound;
    status = OV_RENPY_STATUS_INPUT_REFUSED;
    for (uint64_t i = 0; i < set->keyed_module_count; ++i) {
      const OVRenPyNativeKeyedModuleBindingV1 *entry = keyed_entry(set, i);
      if (strcmp(entry->name, name) == 0) {
        *initializer_abi = set->initializer_abi;
        *init = entry->init;
        status = OV_RENPY_STATUS_OK;
        break;
      }
    }
  }
  pthread_mutex_unlock(&binding_mutex);
  return status;
}

typedef PyObject *(*ModuleInitFn)(void);

static int register_locked(void) {
  if (binding.table_state != TABLE_UNREGISTERED) return binding.table_state == TABLE_REGISTERED ? 0 : -1;
  binding.table_state = TABLE_FAILED;
  if (!claimed_by_caller() || Py_IsInitialized()) return -1;
  const OVRenPyNativeModuleSetV1 *set = binding.bound;
  for (uint64_t i = 0; i < set->module_count; ++i) {
    const OVRenPyNativeModuleBindingV1 *entry = module_entry(set, i);
    if (PyImport_AppendInittab(entry->name, (ModuleInitFn)entry->init) != 0) return -1;
  }
  binding.registered_table = set->modules;
  binding.registered_count = set->module_count;
  memcpy(binding.registered_digest, set->digests[2], sizeof binding.registered_digest);
  binding.table_state = TABLE_REGISTERED;
  return 0;
}

int register_selected_module_inittab(void) {
  pthread_mutex_lock(&binding_mutex);
  int result = register_locked();
  pthread_mutex_unlock(&binding_mutex);
  return result;
}

/*
 * Holds the one native module set that is bound in the process and moves it through its life:
 * bind, claim, registration of its modules with CPython, lookups, media cleanup and release. The
 * steps after the bind must come from the thread that bound, and lookups and cleanup work only
 * between claim and release. What was registered with CPython is recorded separately and outlives
 * the release, because it limits which sets can be bound later. One mutex guards all of it and is
 * held while the set's hooks run.
 */
#include "module_set_binding.h"

#include <Python.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "module_set_rules.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy_modules/live2d_binding.h"
#include "substrate_export.h"
#include "substrate_identity.h"
#include "thread_token.h"

/* Unregistered is the start. Registration moves to one of the other two states, and nothing in
   this file moves back from them. */
enum { TABLE_FAILED = -1, TABLE_UNREGISTERED = 0, TABLE_REGISTERED = 1 };

/* Guarded by binding_mutex, the only lock of this file; touched from the owner thread (the engine's
 * main thread) except for bind. */
static pthread_mutex_t binding_mutex = PTHREAD_MUTEX_INITIALIZER;
static struct {
  /* Borrowed, not copied: the set must stay valid until it is unbound. */
  const OVRenPyNativeModuleSetV1 *bound;
  bool claimed;
  bool active;
  uint64_t owner; /* ov_thread_token of the binding thread */
  /* This field and those below describe the process rather than the current binding, so
     unbind_locked leaves them alone. */
  int table_state;
  const OVRenPyNativeModuleBindingV1 *registered_table;
  uint64_t registered_count;
  char registered_digest[OV_RENPY_MODULE_SET_DIGEST_LENGTH + 1];
  char registered_set_id[256]; /* the registering set's identifier, for refusals */
} binding;

/* A null text never matches, so a descriptor with a missing identifier is refused instead of
   crashing strcmp. */
static bool text_equals(const char *text, const char *expected) {
  return text != NULL && strcmp(text, expected) == 0;
}

/* The descriptor must be one this substrate can host; the first failing check decides. */
static int descriptor_status(const OVRenPyNativeModuleSetV1 *set) {
  if (set == NULL) return OV_RENPY_STATUS_INVALID;
  /* Magic, version and size are checked before the remaining fields, which have the expected
     layout only if these hold. The version must match exactly, while a larger size is accepted. */
  if (set->magic != OV_RENPY_NATIVE_MODULE_SET_MAGIC || set->version != OV_RENPY_NATIVE_MODULE_SET_VERSION ||
      set->size < OV_RENPY_NATIVE_MODULE_SET_SIZE || set->initializer_abi != OV_SUBSTRATE_INITIALIZER_ABI)
    return OV_RENPY_STATUS_UNSUPPORTED;
  if (!text_equals(set->union_id, OV_SUBSTRATE_UNION_ID) || !text_equals(set->substrate_id, OV_SUBSTRATE_ID) ||
      !text_equals(set->abi, OV_SUBSTRATE_ABI))
    return OV_RENPY_STATUS_UNSUPPORTED;
  if (!ov_renpy_module_set_text_valid(set->engine_profile) || !ov_renpy_module_set_text_valid(set->engine_release) ||
      !ov_renpy_module_set_text_valid(set->set_id))
    return OV_RENPY_STATUS_INVALID;
  for (int i = 0; i < 3; ++i)
    if (!ov_renpy_module_set_digest_valid(set->digests[i])) return OV_RENPY_STATUS_INVALID;
  if (set->bind == NULL || set->unbind == NULL || set->teardown == NULL) return OV_RENPY_STATUS_INVALID;
  /* The bridge checks with the same rule, so a set it offers is one this bind accepts. */
  if (!ov_renpy_module_set_tables_valid(set)) return OV_RENPY_STATUS_INVALID;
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

/* Kept apart from hook_status because the numbers differ in meaning: 2 is a wrong state here but
   an invalid argument there. */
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
      /* The table must be the same array in memory, not just one with equal contents; the count
         and third digest also catch an array whose set now describes it differently. */
      return set->modules == binding.registered_table && set->module_count == binding.registered_count &&
             strcmp(set->digests[2], binding.registered_digest) == 0;
    default: return false;
  }
}

/* Judges the descriptor and the registered table only. It does not look at whether another set is
   bound now, so bind_selected_module_set can still answer wrong state after an OK here. */
int selected_module_set_bindable(const OVRenPyNativeModuleSetV1 *set, char *reason, size_t reason_size) {
  char ignored[1];
  /* A one-byte buffer stands in when the caller wants no text, so the code below can write without
     testing; snprintf then stores just the terminator. */
  if (reason == NULL || reason_size == 0) {
    reason = ignored;
    reason_size = sizeof ignored;
  }
  reason[0] = '\0';
  int status = descriptor_status(set);
  if (status != OV_RENPY_STATUS_OK) {
    snprintf(reason, reason_size, "the descriptor is not one this substrate can host (status %d)", status);
    return status;
  }
  /* descriptor_status needs no lock, since it reads only the set and constants; the registration
     record does. */
  pthread_mutex_lock(&binding_mutex);
  if (!table_state_allows(set)) {
    status = OV_RENPY_STATUS_WRONG_STATE;
    if (binding.table_state == TABLE_REGISTERED)
      snprintf(reason, reason_size,
               "the interpreter holds the compiled-module table of %s, registered when it started; "
               "another table needs a new process",
               binding.registered_set_id);
    else
      snprintf(reason, reason_size, "the compiled-module table could not be registered in this process");
  }
  pthread_mutex_unlock(&binding_mutex);
  return status;
}

int OVRenPyAndroidModuleSetBindableV1(const OVRenPyNativeModuleSetV1 *set, char *reason, size_t reason_size)
    OV_EXPORT_ALIAS(selected_module_set_bindable);

int bind_selected_module_set(const OVRenPyNativeModuleSetV1 *set) {
  int status = descriptor_status(set);
  if (status != OV_RENPY_STATUS_OK) return status;
  pthread_mutex_lock(&binding_mutex);
  if (binding.bound != NULL || !table_state_allows(set)) {
    status = OV_RENPY_STATUS_WRONG_STATE;
  } else {
    /* The hook runs with the mutex held and the mutex is not recursive, so a hook must not call
       back into this file's locking functions. */
    status = hook_status(set->bind(set));
    if (status == OV_RENPY_STATUS_OK) {
      /* Recorded only after the hook succeeded, so a failed bind leaves nothing bound and can be
         tried again. The calling thread becomes the owner. */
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
  /* If the hook fails, the set stays bound with its claim unchanged, so the caller can try the
     same call again. */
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
  /* Only for a set nobody has claimed; once claimed, it goes through release_selected_module_set. */
  if (binding.bound == set && !binding.claimed && binding.active && owned_by_caller()) status = unbind_locked(set);
  pthread_mutex_unlock(&binding_mutex);
  return status;
}

/* Hands the bound set to one claimant: a second claim is a wrong state until the set is released
   and bound again. On any failure after the null check the output is null. */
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

/* Does not return the set to the unclaimed state but unbinds it, so the next session must bind
   again before it can claim. */
int release_selected_module_set(const OVRenPyNativeModuleSetV1 *set) {
  if (set == NULL) return OV_RENPY_STATUS_INVALID;
  pthread_mutex_lock(&binding_mutex);
  int status = OV_RENPY_STATUS_WRONG_STATE;
  if (binding.bound == set && claimed_by_caller()) status = unbind_locked(set);
  pthread_mutex_unlock(&binding_mutex);
  return status;
}

/* Leaves the set bound and claimed. It has to run before the release, after which there is no
   claimed set to tear down. */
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
  /* Both outputs are cleared before any check, so a caller never sees values left from an earlier
     lookup. */
  if (initializer_abi != NULL) *initializer_abi = 0;
  if (init != NULL) *init = NULL;
  if (!ov_renpy_module_set_text_valid(name) || initializer_abi == NULL || init == NULL) return OV_RENPY_STATUS_INVALID;
  pthread_mutex_lock(&binding_mutex);
  int status = OV_RENPY_STATUS_WRONG_STATE;
  if (claimed_by_caller()) {
    const OVRenPyNativeModuleSetV1 *set = binding.bound;
    /* From here on a refused input means that the set is claimed but has no keyed module of that
       name, as opposed to the wrong state of having no usable set. */
    status = OV_RENPY_STATUS_INPUT_REFUSED;
    for (uint64_t i = 0; i < set->keyed_module_count; ++i) {
      const OVRenPyNativeKeyedModuleBindingV1 *entry = ov_renpy_module_set_keyed_entry(set, i);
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

#if PY_MAJOR_VERSION >= 3
/* Python 3 module initializers return the module object, those of Python 2 return nothing. The set
   stores them under one plain function type, so they are cast back to the type the interpreter
   calls them by. */
typedef PyObject *(*ModuleInitFn)(void);
#else
typedef void (*ModuleInitFn)(void);
#endif

static int register_locked(void) {
  /* A repeated call adds nothing to CPython's table and just reports the first outcome again. */
  if (binding.table_state != TABLE_UNREGISTERED) return binding.table_state == TABLE_REGISTERED ? 0 : -1;
  /* Failure is assumed until the end, so each early return below is final for the process. If the
     third of five modules cannot be added, the first two are already in CPython's table and cannot
     be taken out, and table_state_allows then refuses every set. Claim the set and call this
     before the interpreter starts. */
  binding.table_state = TABLE_FAILED;
  /* PyImport_AppendInittab may only be used before Py_Initialize. */
  if (!claimed_by_caller() || Py_IsInitialized()) return -1;
  const OVRenPyNativeModuleSetV1 *set = binding.bound;
  for (uint64_t i = 0; i < set->module_count; ++i) {
    const OVRenPyNativeModuleBindingV1 *entry = ov_renpy_module_set_entry(set, i);
    if (PyImport_AppendInittab(entry->name, (ModuleInitFn)entry->init) != 0) return -1;
  }
  binding.registered_table = set->modules;
  binding.registered_count = set->module_count;
  /* Takes the terminator along, which the strcmp in table_state_allows depends on. */
  memcpy(binding.registered_digest, set->digests[2], sizeof binding.registered_digest);
  /* Copied rather than pointed to, because a refusal may need the name after the set is released;
     a longer identifier is cut to 255 bytes. */
  snprintf(binding.registered_set_id, sizeof binding.registered_set_id, "%s", set->set_id);
  binding.table_state = TABLE_REGISTERED;
  return 0;
}

int register_selected_module_inittab(void) {
  pthread_mutex_lock(&binding_mutex);
  int result = register_locked();
  pthread_mutex_unlock(&binding_mutex);
  return result;
}

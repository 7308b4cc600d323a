/*
 * Resolves a set id to one of the library's own records and lets the bind and unbind hooks
 * recognise those records by address. The first lookup fills the alias slots from the base record,
 * and later ones hand out pointers to the same slots. Nothing is allocated, so a caller has
 * nothing to free.
 */
#include "module_set_family.h"

#include <pthread.h>
#include <stdbool.h>
#include <string.h>


/* The alias slots are written once under alias_once; every lookup passes through it first, so no
 * reader sees a slot being written. */
static pthread_once_t alias_once = PTHREAD_ONCE_INIT;

static void build_aliases(void) {
  const OvModuleSetFamily *family = &ov_module_set_family;
  for (size_t i = 0; i < family->alias_count; ++i) {
    OVRenPyNativeModuleSetV1 *alias = &family->alias_records[i];
    /* The whole base is copied first, so an alias differs only in the fields assigned below; what
       the record points to is shared, not duplicated. */
    memcpy(alias, family->base, sizeof *alias);
    alias->set_id = family->aliases[i].set_id;
    alias->engine_release = family->aliases[i].engine_release;
    if (family->aliases[i].engine_profile != NULL) alias->engine_profile = family->aliases[i].engine_profile;
  }
}

const OVRenPyNativeModuleSetV1 *ov_module_set_lookup(const char *set_id) {
  const OvModuleSetFamily *family = &ov_module_set_family;
  pthread_once(&alias_once, build_aliases);
  if (set_id == NULL) return family->base;
  for (size_t i = 0; i < family->alias_count; ++i)
    if (strcmp(set_id, family->aliases[i].set_id) == 0) return &family->alias_records[i];
  if (set_id[0] == '\0' || strcmp(set_id, family->base->set_id) == 0 || strcmp(set_id, "default") == 0)
    return family->base;
  /* Aliases were tried first, so a prefixed id that names an alias never reaches this line; other
     prefixed ids get the base, whatever follows the prefix. */
  if (strncmp(set_id, family->identifier_prefix, strlen(family->identifier_prefix)) == 0) return family->base;
  return NULL;
}

/* By address only: a copy with the same bytes is someone else's record. */
bool ov_module_set_is_family_record(const OVRenPyNativeModuleSetV1 *set) {
  const OvModuleSetFamily *family = &ov_module_set_family;
  if (set == family->base) return true;
  for (size_t i = 0; i < family->alias_count; ++i)
    if (set == &family->alias_records[i]) return true;
  return false;
}

int ov_module_set_bind_hook(const OVRenPyNativeModuleSetV1 *set) {
  return ov_module_set_is_family_record(set) ? 0 : 2;
}

int ov_module_set_unbind_hook(const OVRenPyNativeModuleSetV1 *set) {
  return ov_module_set_is_family_record(set) ? 0 : 2;
}

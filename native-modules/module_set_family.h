/* One module set library's records: its base record, its version aliases (writable copies of the
 * base built once, on the first lookup) and the identifier prefix that also selects the base. The
 * set's own file defines ov_module_set_family; the lookup and the hooks here serve it. */
#ifndef OV_MODULE_SET_FAMILY_H
#define OV_MODULE_SET_FAMILY_H

#include <stdbool.h>
#include <stddef.h>

#include "ov_renpy/native_module_set.h"

#define OV_MODULES_EXPORT __attribute__((visibility("default")))

typedef struct OvModuleSetAlias {
  const char *set_id;
  const char *engine_release;
  const char *engine_profile; /* null: the base's */
} OvModuleSetAlias;

typedef struct OvModuleSetFamily {
  const OVRenPyNativeModuleSetV1 *base;
  const OvModuleSetAlias *aliases;
  OVRenPyNativeModuleSetV1 *alias_records; /* alias_count slots, zero until the first lookup */
  size_t alias_count;
  const char *identifier_prefix; /* "renpy-native-module-set-<abi>-" */
} OvModuleSetFamily;

extern const OvModuleSetFamily ov_module_set_family;

/* What every set's base record holds alike: the header, the generated module tables (the set's
 * file includes module_tables.h) and the family's hooks. The set's file adds its identities,
 * digests and requirements. */
#define OV_MODULE_SET_SHARED_FIELDS                                                            \
  .magic = OV_RENPY_NATIVE_MODULE_SET_MAGIC, .version = OV_RENPY_NATIVE_MODULE_SET_VERSION,    \
  .size = OV_RENPY_NATIVE_MODULE_SET_SIZE, .modules = ov_module_table,                         \
  .module_count = OV_MODULE_COUNT, .keyed_modules = ov_keyed_module_table,                     \
  .keyed_module_count = OV_MODULE_COUNT, .bind = ov_module_set_bind_hook,                      \
  .unbind = ov_module_set_unbind_hook, .teardown = ov_module_set_teardown_hook

/* A record's requirement tokens: tokens is the set's array itself, not a pointer to it. */
#define OV_MODULE_SET_REQUIREMENTS(tokens) \
  .requirements = (tokens), .requirement_count = sizeof(tokens) / sizeof((tokens)[0])

/* The lookup of the set library: any thread. */
const OVRenPyNativeModuleSetV1 *ov_module_set_lookup(const char *set_id);

/* By address only: a copy with the same bytes is someone else's record. */
bool ov_module_set_is_family_record(const OVRenPyNativeModuleSetV1 *set);

/* The three hooks of every record of the family: 2 for a record that is not one of them. The
 * teardown hook comes from the library's sound core side (module_set_teardown.c for the sets). */
int ov_module_set_bind_hook(const OVRenPyNativeModuleSetV1 *set);
int ov_module_set_unbind_hook(const OVRenPyNativeModuleSetV1 *set);
/* Engine main thread: shuts the sound core down and closes the streams it left behind. */
int ov_module_set_teardown_hook(const OVRenPyNativeModuleSetV1 *set);

#endif

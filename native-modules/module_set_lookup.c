/*
 * Answers null to every lookup, whatever the id, under a function name supplied by the build.
 */
#include <stddef.h>

#include "ov_renpy/native_module_set.h"

#ifndef OV_MODULE_SET_LOOKUP
#error "the lookup's name comes from the build"
#endif

__attribute__((visibility("default"))) const OVRenPyNativeModuleSetV1 *OV_MODULE_SET_LOOKUP(const char *set_id) {
  (void)set_id;
  return NULL; /* no set is registered yet */
}

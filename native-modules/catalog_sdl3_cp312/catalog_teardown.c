/* The teardown hook of the catalog's engine build. Its sound core runs on the application's SDL 3
 * build; here the build's modules are stand-ins whose sound core never opens a device, so a
 * teardown has no channel to stop and no stream to close. Foreign records are still refused. */
#include "module_set_family.h"

int ov_module_set_teardown_hook(const OVRenPyNativeModuleSetV1 *set) {
  return ov_module_set_is_family_record(set) ? 0 : 2;
}

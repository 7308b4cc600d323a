/* The teardown hook of a module set whose engine sound core is linked into the same library and
 * runs on SDL 2. */
#include "engine_sound_core.h"
#include "module_set_family.h"

int ov_module_set_teardown_hook(const OVRenPyNativeModuleSetV1 *set) {
  if (!ov_module_set_is_family_record(set)) return 2;
  RPS_quit();
  /* The sound core makes a new mutex at every initialisation; without one it was never started
   * since the last teardown and has no streams left to close. */
  if (name_mutex != NULL) {
    RPS_periodic();
    SDL_DestroyMutex(name_mutex);
    name_mutex = NULL;
  }
  return 0;
}

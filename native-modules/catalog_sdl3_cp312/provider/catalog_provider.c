/* The catalog module provider of engine release 8.6.0.26121501 on SDL 3 for cp312. The engine
 * bridge loads it by the release's file name; the descriptor and the modules lie in the catalog
 * libvn_catalog_sdl3_cp312, which it links. */
#include <stddef.h>
#include <string.h>

#include "catalog_sdl3_cp312.h"

/* Only the release's own identifier: the catalog's lookup also answers generic names. */
__attribute__((visibility("default"))) const OVRenPyNativeModuleSetV1 *OVRenPyAndroidCatalogModuleSetV1(
    const char *set_id) {
  if (set_id == NULL) return NULL;
  const OVRenPyNativeModuleSetV1 *set = OVRenPyCatalogSDL3ModuleSetCP312V1(set_id);
  return set != NULL && strcmp(set->set_id, set_id) == 0 ? set : NULL;
}

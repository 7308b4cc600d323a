/* What libvn_catalog_sdl3_cp312 exports for its catalog module providers, under its symbol version
 * OVRENPY_SDL3_5E10A902302D. */
#ifndef OV_CATALOG_SDL3_CP312_H
#define OV_CATALOG_SDL3_CP312_H

#include "ov_renpy/native_module_set.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The descriptor of the catalog's engine build for its set identifier, as a module set's lookup
 * answers (null, "", "default" and the identifier prefix give it too; a provider checks the
 * identifier). Any thread. */
const OVRenPyNativeModuleSetV1 *OVRenPyCatalogSDL3ModuleSetCP312V1(const char *set_id);

#ifdef __cplusplus
}
#endif

#endif

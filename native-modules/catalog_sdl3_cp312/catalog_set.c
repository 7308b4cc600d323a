/* The catalog's engine build: release 8.6.0.26121501 on SDL 3 for cp312. Its provider
 * libvn_modules_cp312_8_6_0_26121501 answers this record to the engine bridge. */
#include "catalog_sdl3_cp312.h"
#include "module_set_family.h"
#include "module_tables.h"

/* Describes one engine build in a constant record and answers it by identifier. The family struct
   points at that record, and the exported function leaves the matching of names to the shared
   lookup. */
static const char *const requirements[] = {"live2d-cubism-5", "media-backend-sdl3"};

/* The profile carries the short release 8.6.0, while engine_release and set_id carry the full
   number; the provider compares set_id character for character. */
static const OVRenPyNativeModuleSetV1 base = {
    OV_MODULE_SET_SHARED_FIELDS,
    .initializer_abi = OV_RENPY_INITIALIZER_PY3,
    .union_id = "renpy-native-union-cp312-android",
    .substrate_id = "renpy-substrate-cp312-android",
    .abi = "cp312",
    .engine_profile = "renpy-8.6.0-sdl3",
    .engine_release = "8.6.0.26121501",
    .set_id = "renpy-8.6.0.26121501-cp312-android",
    .digests = {"5e10a902302d4f61b0c4d1e8a39f7c2265e0b8d4a1f3c97e6d20b5a48c1f9e37",
                "b73c0e59a6d1f24887e3c5a90d6b1f42e8c7a3d5f09b2e61c4a87d3e5f1b0c92",
                "0d4e8a21c7f3b6e59a12d8c4f07e3b6a95c1d2e8f4a7b30c6e9d15f2a8b47c03"},
    OV_MODULE_SET_REQUIREMENTS(requirements),
};

/* The string is the identifier prefix, which the lookup accepts as a generic name for this record. */
const OvModuleSetFamily ov_module_set_family = {&base, NULL, NULL, 0, "renpy-native-module-set-cp312-sdl3-"};

OV_MODULES_EXPORT const OVRenPyNativeModuleSetV1 *OVRenPyCatalogSDL3ModuleSetCP312V1(const char *set_id) {
  return ov_module_set_lookup(set_id);
}

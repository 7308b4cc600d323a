/* A catalog module provider of the application: the set of one engine release, built by
 * ov_add_catalog_module_provider from the release's module list and compiled modules. It answers
 * only its own identifier, "renpy-<release>-<abi>-android". */
#include <string.h>

#include "module_set_family.h"
#include "module_tables.h"

#define PROVIDER_SET_ID "renpy-" OV_PROVIDER_RELEASE "-" OV_PROVIDER_ABI "-android"

static const char *const requirements[] = {"media-backend-sdl2"};

static const OVRenPyNativeModuleSetV1 base = {
    OV_MODULE_SET_SHARED_FIELDS,
    .initializer_abi = OV_RENPY_INITIALIZER_PY3,
    .union_id = "renpy-native-union-" OV_PROVIDER_ABI "-android",
    .substrate_id = "renpy-substrate-" OV_PROVIDER_ABI "-android",
    .abi = OV_PROVIDER_ABI,
    .engine_profile = "renpy-" OV_PROVIDER_RELEASE "-sdl2",
    .engine_release = OV_PROVIDER_RELEASE,
    .set_id = PROVIDER_SET_ID,
    .digests = {"5f0b9a0c1e2d3f405162738495a6b7c8d9eafb0c1d2e3f405162738495a6b7c8",
                "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0",
                "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00"},
    OV_MODULE_SET_REQUIREMENTS(requirements),
};

const OvModuleSetFamily ov_module_set_family = {&base, NULL, NULL, 0, "renpy-native-module-set-" OV_PROVIDER_ABI "-catalog-"};

OV_MODULES_EXPORT const OVRenPyNativeModuleSetV1 *OVRenPyAndroidCatalogModuleSetV1(const char *set_id) {
  return set_id != NULL && strcmp(set_id, PROVIDER_SET_ID) == 0 ? &base : NULL;
}

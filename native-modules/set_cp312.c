/* The cp312 set: the compiled modules of engine release 8.5.4.26111201 for cp312. */
#include "module_set_family.h"
#include "module_tables.h"

/* One requirement more than the cp27 and cp39 sets have: assimp-gltf. The tests compare against
   this same list of three. */
static const char *const requirements[] = {"assimp-gltf", "live2d-cubism-5", "media-backend-sdl2"};

/* The release is spelled out in engine_release and again inside set_id, so a change of release has
   to touch both, and the digests with them. */
static const OVRenPyNativeModuleSetV1 base = {
    OV_MODULE_SET_SHARED_FIELDS,
    .initializer_abi = OV_RENPY_INITIALIZER_PY3,
    .union_id = "renpy-native-union-cp312-android",
    .substrate_id = "renpy-substrate-cp312-android",
    .abi = "cp312",
    .engine_profile = "renpy-8.5.4-sdl2",
    .engine_release = "8.5.4.26111201",
    .set_id = "renpy-8.5.4.26111201-cp312-android",
    .digests = {"2a82e6ee2e786e16b2998257989bd5f01cb702727222a7226ab751b52e4f3a50",
                "9edfde99d7bef65098b40ab3601db45dfcda86f6a56592241fbaa0e246484284",
                "589b2c7c3816b10d0213c38d534d5ea7564e66171a994007ca99dae944fd402b"},
    OV_MODULE_SET_REQUIREMENTS(requirements),
};

/* Later builds of 8.5.4 whose compiled modules are these. */
static const OvModuleSetAlias aliases[] = {
    {"renpy-8.5.4.26081701-cp312-android", "8.5.4.26081701", NULL},
    {"renpy-8.5.4.26082401-cp312-android", "8.5.4.26082401", NULL},
    {"renpy-8.5.4.26082403-cp312-android", "8.5.4.26082403", NULL},
    {"renpy-8.5.4.26091301-cp312-android", "8.5.4.26091301", NULL},
    {"renpy-8.5.4.26100202-cp312-android", "8.5.4.26100202", NULL},
};
/* One writable record per alias row, zeroed at load. The size comes from the table, so the five
   rows above give five records and a sixth row would add one by itself. Those rows leave the
   profile NULL, and the tests expect such builds to report the base's renpy-8.5.4-sdl2. */
static OVRenPyNativeModuleSetV1 alias_records[sizeof aliases / sizeof aliases[0]];

const OvModuleSetFamily ov_module_set_family = {&base, aliases, alias_records, sizeof aliases / sizeof aliases[0],
                                                "renpy-native-module-set-cp312-"};

/* The same lookup under the generic name; nothing in the system calls it. */
OV_MODULES_EXPORT const OVRenPyNativeModuleSetV1 *OVRenPyAndroidNativeModuleSetV1(const char *set_id) {
  /* Both exported names end in the same lookup, so they give the same answer for a given set_id. */
  return ov_module_set_lookup(set_id);
}

OV_MODULES_EXPORT const OVRenPyNativeModuleSetV1 *OVRenPyAndroidNativeModuleSetCP312V1(const char *set_id) { return ov_module_set_lookup(set_id); }

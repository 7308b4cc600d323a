/* The cp39 set: the compiled modules of engine release 8.3.7.25031702 for cp39. */
#include "module_set_family.h"
#include "module_tables.h"

static const char *const requirements[] = {"live2d-cubism-5", "media-backend-sdl2"};

/* Shares the Python 3 initialiser ABI with the cp312 set, so the abi string is what tells the two
   apart. The module list is tested separately: 68 modules here, 63 there. */
static const OVRenPyNativeModuleSetV1 base = {
    OV_MODULE_SET_SHARED_FIELDS,
    .initializer_abi = OV_RENPY_INITIALIZER_PY3,
    .union_id = "renpy-native-union-cp39-android",
    .substrate_id = "renpy-substrate-cp39-android",
    .abi = "cp39",
    .engine_profile = "renpy-8.3.7-sdl2",
    .engine_release = "8.3.7.25031702",
    .set_id = "renpy-8.3.7.25031702-cp39-android",
    .digests = {"d8629f649d6c55923f9ece7e48b9ce38c746754675cbb75390adf7d8ade89b1a",
                "185189401378e25fd444d5bf81567c0c9cb17fd4703508b51a720e7f2af8342e",
                "f3936861f9543184a6c36381889d0fe421a213864cae0a4f301ed6c3a17bfcaa"},
    OV_MODULE_SET_REQUIREMENTS(requirements),
};

/* Builds of 8.3.8 whose compiled modules are those of 8.3.7; they keep its keys. */
static const OvModuleSetAlias aliases[] = {
    {"renpy-8.3.8.25042301-cp39-android", "8.3.8.25042301", "renpy-8.3.8-sdl2"},
    {"renpy-8.3.8.25051901-cp39-android", "8.3.8.25051901", "renpy-8.3.8-sdl2"},
};
/* Writable, and sized from the table, so the two alias rows give two records. Unlike the cp312
   rows, these name their own profile: the base's is renpy-8.3.7-sdl2, while the tests expect
   renpy-8.3.8-sdl2 for both. */
static OVRenPyNativeModuleSetV1 alias_records[sizeof aliases / sizeof aliases[0]];

/* The count is taken from the same table as alias_records, which keeps the two arrays in step. */
const OvModuleSetFamily ov_module_set_family = {&base, aliases, alias_records, sizeof aliases / sizeof aliases[0],
                                                "renpy-native-module-set-cp39-"};

OV_MODULES_EXPORT const OVRenPyNativeModuleSetV1 *OVRenPyAndroidNativeModuleSetCP39V1(const char *set_id) { return ov_module_set_lookup(set_id); }

/* The cp27 set: the compiled modules of engine release 7.8.7.25031702 for cp27. */
#include "module_set_family.h"
#include "module_tables.h"

/* Static storage is needed because base, itself a static object, is initialised from this array. */
static const char *const requirements[] = {"live2d-cubism-5", "media-backend-sdl2"};

/* Takes the Python 2 initialiser ABI, where the cp39 and cp312 sets take the Python 3 one. The
   tests expect 1 here and module entry points that start with "init" instead of "PyInit_". */
static const OVRenPyNativeModuleSetV1 base = {
    OV_MODULE_SET_SHARED_FIELDS,
    .initializer_abi = OV_RENPY_INITIALIZER_PY2,
    .union_id = "renpy-native-union-cp27-android",
    .substrate_id = "renpy-substrate-cp27-android",
    .abi = "cp27",
    .engine_profile = "renpy-7.8.7-sdl2",
    .engine_release = "7.8.7.25031702",
    .set_id = "renpy-7.8.7.25031702-cp27-android",
    .digests = {"d3e8173f0dcf1c335ca3c3b8ec190d2b4f7edf724b49e3ced6166c49751de5d5",
                "6e51fcea5864056d6792385d8e750846a5ed87153d0fedeef59c5860925e923d",
                "56051cfdd7fb5373379613bef950fd510f70d7438ed223f27f8b4e1a07e29ed4"},
    OV_MODULE_SET_REQUIREMENTS(requirements),
};

/* No aliases: both pointers are NULL and the count is 0, so base is the one record of this family. */
const OvModuleSetFamily ov_module_set_family = {&base, NULL, NULL, 0, "renpy-native-module-set-cp27-"};

OV_MODULES_EXPORT const OVRenPyNativeModuleSetV1 *OVRenPyAndroidNativeModuleSetCP27V1(const char *set_id) { return ov_module_set_lookup(set_id); }

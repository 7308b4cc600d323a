/* OVRenPyNativeModuleSetV1: the record through which one native module set library (the compiled
 * engine modules of one engine release for one Python ABI) describes itself. Written as static
 * data by the set library (or a catalog module provider); read and validated by the engine bridge
 * when it resolves a set and by the substrate when it binds one. Every pointer in it, and in its
 * tables, has process lifetime. */
#ifndef OV_RENPY_NATIVE_MODULE_SET_H
#define OV_RENPY_NATIVE_MODULE_SET_H

#include <stdint.h>

#include "ov_renpy/layout_assert.h"
#include "ov_renpy/versioned_table.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OV_RENPY_NATIVE_MODULE_SET_MAGIC OV_FOURCC('O', 'V', 'N', 'M')
/* 1.2: the current version; readers compare it for equality. */
#define OV_RENPY_NATIVE_MODULE_SET_VERSION OV_VERSION(1, 2)
#define OV_RENPY_NATIVE_MODULE_SET_SIZE 160u

/* initializer_abi: how every module initialiser of the set is called. */
enum {
  OV_RENPY_INITIALIZER_PY2 = 1, /* init<name> */
  OV_RENPY_INITIALIZER_PY3 = 2  /* PyInit_<name> */
};

typedef struct OVRenPyNativeModuleBindingV1 {
  uint32_t size;           /* 32 */
  uint32_t index;          /* the entry's own position, from 0 */
  const char *name;        /* dotted module name, strictly ascending over the table */
  const char *init_symbol; /* "PyInit_" or "init" + name with dots replaced by underscores */
  void (*init)(void);      /* the initialiser; its real type follows initializer_abi */
} OVRenPyNativeModuleBindingV1;
OV_ASSERT_SIZE(OVRenPyNativeModuleBindingV1, 32);
OV_ASSERT_OFFSET(OVRenPyNativeModuleBindingV1, index, 4);
OV_ASSERT_OFFSET(OVRenPyNativeModuleBindingV1, name, 8);
OV_ASSERT_OFFSET(OVRenPyNativeModuleBindingV1, init_symbol, 16);
OV_ASSERT_OFFSET(OVRenPyNativeModuleBindingV1, init, 24);

typedef struct OVRenPyNativeKeyedModuleBindingV1 {
  uint32_t size;           /* 40 */
  uint32_t module_index;   /* the module binding entry it belongs to */
  const char *name;        /* that entry's name */
  const char *key;         /* "renpy-<X.Y.Z>-android-<abi>-" + init_symbol */
  const char *init_symbol; /* that entry's initialiser name */
  void (*init)(void);      /* that entry's initialiser */
} OVRenPyNativeKeyedModuleBindingV1;
OV_ASSERT_SIZE(OVRenPyNativeKeyedModuleBindingV1, 40);
OV_ASSERT_OFFSET(OVRenPyNativeKeyedModuleBindingV1, module_index, 4);
OV_ASSERT_OFFSET(OVRenPyNativeKeyedModuleBindingV1, name, 8);
OV_ASSERT_OFFSET(OVRenPyNativeKeyedModuleBindingV1, key, 16);
OV_ASSERT_OFFSET(OVRenPyNativeKeyedModuleBindingV1, init_symbol, 24);
OV_ASSERT_OFFSET(OVRenPyNativeKeyedModuleBindingV1, init, 32);

typedef struct OVRenPyNativeModuleSetV1 OVRenPyNativeModuleSetV1;
struct OVRenPyNativeModuleSetV1 {
  uint32_t magic;           /* OV_RENPY_NATIVE_MODULE_SET_MAGIC */
  uint32_t version;         /* OV_RENPY_NATIVE_MODULE_SET_VERSION */
  uint32_t size;            /* 160 */
  uint32_t initializer_abi; /* OV_RENPY_INITIALIZER_* */
  const char *union_id;     /* "renpy-native-union-<abi>-android" */
  const char *substrate_id; /* "renpy-substrate-<abi>-android" */
  const char *abi;          /* "cp312", "cp39" or "cp27" */
  const char *engine_profile;
  const char *engine_release;
  const char *set_id;
  const char *digests[3];   /* 64 lowercase hex characters each; [2] pins a rebind */
  const char *const *requirements; /* requirement_count tokens, strictly ascending */
  uint64_t requirement_count;
  const OVRenPyNativeModuleBindingV1 *modules;
  uint64_t module_count;    /* 1 to 4096 */
  const OVRenPyNativeKeyedModuleBindingV1 *keyed_modules;
  uint64_t keyed_module_count; /* 1 to module_count */
  int (*bind)(const OVRenPyNativeModuleSetV1 *set);
  int (*unbind)(const OVRenPyNativeModuleSetV1 *set);
  int (*teardown)(const OVRenPyNativeModuleSetV1 *set);
};
OV_ASSERT_SIZE(OVRenPyNativeModuleSetV1, 160);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, version, 4);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, size, 8);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, initializer_abi, 12);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, union_id, 16);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, substrate_id, 24);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, abi, 32);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, engine_profile, 40);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, engine_release, 48);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, set_id, 56);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, digests, 64);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, requirements, 88);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, requirement_count, 96);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, modules, 104);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, module_count, 112);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, keyed_modules, 120);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, keyed_module_count, 128);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, bind, 136);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, unbind, 144);
OV_ASSERT_OFFSET(OVRenPyNativeModuleSetV1, teardown, 152);

/* The set libraries' lookup: answers the set for an identifier (or null, the empty text and the
 * identifiers of its version aliases), or null when the identifier is not one of this library's. */
typedef const OVRenPyNativeModuleSetV1 *(*OVRenPyNativeModuleSetLookupV1)(const char *set_id);

#ifdef __cplusplus
}
#endif

#endif

/* The records through which the engine bridge meets a runtime substrate (libvn_substrate_cp312,
 * _cp39, _cp27): the init record that OVRenPyAndroidSubstrateInitV1 fills, the substrate
 * descriptor and the runtime API table. The substrate writes all three (the init record into the
 * bridge's storage, the other two as its static data); the bridge reads and checks them once,
 * under its substrate registry lock, before any other call into the substrate.
 *
 * Every entry of the runtime API table is also exported by the substrate as
 * ov_renpy_runtime_v1_<name>. Those exports are not declared here: the engine bridge exports four
 * of the same names with its own signatures. */
#ifndef OV_RENPY_SUBSTRATE_H
#define OV_RENPY_SUBSTRATE_H

#include <stddef.h>
#include <stdint.h>

#include "ov_renpy/host_bridge.h"
#include "ov_renpy/layout_assert.h"
#include "ov_renpy/native_module_set.h"
#include "ov_renpy/runtime_records.h"
#include "ov_renpy/versioned_table.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The init record carries the host bridge table's magic. 1.1: the current and only version. */
#define OV_RENPY_SUBSTRATE_INIT_MAGIC OV_RENPY_HOST_BRIDGE_MAGIC
#define OV_RENPY_SUBSTRATE_INIT_VERSION OV_VERSION(1, 1)
#define OV_RENPY_SUBSTRATE_INIT_SIZE 48u

/* Descriptor 1.1: the current and only version. */
#define OV_RENPY_SUBSTRATE_DESCRIPTOR_MAGIC OV_FOURCC('O', 'V', 'R', 'P')
#define OV_RENPY_SUBSTRATE_DESCRIPTOR_VERSION OV_VERSION(1, 1)
#define OV_RENPY_SUBSTRATE_DESCRIPTOR_SIZE 56u

/* Runtime API table. 1.3: the current version, with 16 entries; readers compare it for equality
 * and require all 16 entries. */
#define OV_RENPY_RUNTIME_API_MAGIC OV_FOURCC('O', 'V', 'R', 'A')
#define OV_RENPY_RUNTIME_API_VERSION OV_VERSION(1, 3)
#define OV_RENPY_RUNTIME_API_SIZE 144u
#define OV_RENPY_RUNTIME_API_ENTRY_COUNT 16u

/* OVRenPyAndroidSubstrateInitV1 answers these besides 0. */
#define OV_RENPY_SUBSTRATE_INIT_NULL (-1)       /* a null bridge or record */
#define OV_RENPY_SUBSTRATE_INIT_BAD_BRIDGE (-2) /* magic, version or size of the bridge refused */

/* The runtime handle: opaque to everything outside the substrate. */
typedef struct RenPyRuntime RenPyRuntime;

typedef struct OVRenPySubstrateDescriptorV1 OVRenPySubstrateDescriptorV1;
typedef struct OVRenPyRuntimeApiV1 OVRenPyRuntimeApiV1;

/* Filled by the substrate into the caller's storage. */
typedef struct OVRenPyAndroidSubstrateInitRecordV1 {
  uint32_t magic;    /* OV_RENPY_SUBSTRATE_INIT_MAGIC */
  uint32_t version;  /* OV_RENPY_SUBSTRATE_INIT_VERSION */
  uint32_t size;     /* 48 */
  uint32_t reserved; /* 0 */
  const OVRenPySubstrateDescriptorV1 *(*substrate_descriptor)(void);
  /* The module set library's lookup, linked by the substrate. */
  OVRenPyNativeModuleSetLookupV1 native_module_set;
  /* Runs fn on the interpreter's thread between bytecodes: -1 for a null fn or an interpreter
   * that is not initialised, else the interpreter's answer (0 queued, -1 refused). May be null. */
  int (*post_pending_call)(int (*fn)(void *), void *arg);
  void (*reset_keyboard_state)(void); /* may be null */
} OVRenPyAndroidSubstrateInitRecordV1;
OV_ASSERT_SIZE(OVRenPyAndroidSubstrateInitRecordV1, 48);
OV_ASSERT_OFFSET(OVRenPyAndroidSubstrateInitRecordV1, version, 4);
OV_ASSERT_OFFSET(OVRenPyAndroidSubstrateInitRecordV1, size, 8);
OV_ASSERT_OFFSET(OVRenPyAndroidSubstrateInitRecordV1, reserved, 12);
OV_ASSERT_OFFSET(OVRenPyAndroidSubstrateInitRecordV1, substrate_descriptor, 16);
OV_ASSERT_OFFSET(OVRenPyAndroidSubstrateInitRecordV1, native_module_set, 24);
OV_ASSERT_OFFSET(OVRenPyAndroidSubstrateInitRecordV1, post_pending_call, 32);
OV_ASSERT_OFFSET(OVRenPyAndroidSubstrateInitRecordV1, reset_keyboard_state, 40);

/* Static data of the substrate, answered by its exported accessor (OVRenPySubstrateCP312V1 and
 * siblings) before and after init. */
struct OVRenPySubstrateDescriptorV1 {
  uint32_t magic;    /* OV_RENPY_SUBSTRATE_DESCRIPTOR_MAGIC */
  uint32_t version;  /* OV_RENPY_SUBSTRATE_DESCRIPTOR_VERSION */
  uint32_t size;     /* 56 */
  uint32_t reserved; /* 0 */
  const char *substrate_id;   /* "renpy-substrate-<abi>-android" */
  const char *abi;            /* "cp312", "cp39" or "cp27" */
  const char *python_version; /* the linked interpreter's version */
  const char *(*python_get_version)(void); /* the interpreter's Py_GetVersion */
  const OVRenPyRuntimeApiV1 *runtime_api;
};
OV_ASSERT_SIZE(OVRenPySubstrateDescriptorV1, 56);
OV_ASSERT_OFFSET(OVRenPySubstrateDescriptorV1, version, 4);
OV_ASSERT_OFFSET(OVRenPySubstrateDescriptorV1, size, 8);
OV_ASSERT_OFFSET(OVRenPySubstrateDescriptorV1, reserved, 12);
OV_ASSERT_OFFSET(OVRenPySubstrateDescriptorV1, substrate_id, 16);
OV_ASSERT_OFFSET(OVRenPySubstrateDescriptorV1, abi, 24);
OV_ASSERT_OFFSET(OVRenPySubstrateDescriptorV1, python_version, 32);
OV_ASSERT_OFFSET(OVRenPySubstrateDescriptorV1, python_get_version, 40);
OV_ASSERT_OFFSET(OVRenPySubstrateDescriptorV1, runtime_api, 48);

/* Static data of the substrate. Status results are the runtime status codes. Thread rules:
 * create, start, the geometry, lifecycle, input and text entries, and the module set entries run
 * on the engine's main thread (else 7); destroy, request_stop, state, last_error,
 * interaction_state, input_capabilities and abi_version on any thread. */
struct OVRenPyRuntimeApiV1 {
  uint32_t magic;    /* OV_RENPY_RUNTIME_API_MAGIC */
  uint32_t version;  /* OV_RENPY_RUNTIME_API_VERSION */
  uint32_t size;     /* 144 */
  uint32_t reserved; /* 0 */
  uint32_t (*abi_version)(void); /* OV_RENPY_RUNTIME_ABI_VERSION */
  int (*create)(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyRuntimeHostCallbacksV1 *callbacks,
                RenPyRuntime **out);
  void (*destroy)(RenPyRuntime *rt);
  int (*update_host_geometry)(RenPyRuntime *rt, const OVRenPyHostGeometryV1 *geometry);
  int (*forward_lifecycle_with_details)(RenPyRuntime *rt, uint32_t type, const OVRenPyLifecycleDetailsV1 *details);
  int (*start)(RenPyRuntime *rt);
  int (*request_stop)(RenPyRuntime *rt);
  int (*send_input)(RenPyRuntime *rt, const OVRenPyInputEventV1 *event);
  int (*send_text)(RenPyRuntime *rt, const char *utf8, uint32_t length);
  int (*interaction_state)(RenPyRuntime *rt, OVRenPyInteractionStateV1 *out);
  uint32_t (*state)(RenPyRuntime *rt); /* 0 for null */
  const char *(*last_error)(RenPyRuntime *rt); /* valid until the calling thread's next call */
  int (*bind_native_module_set)(const OVRenPyNativeModuleSetV1 *set);
  int (*unbind_native_module_set)(const OVRenPyNativeModuleSetV1 *set);
  int (*send_extended_input)(RenPyRuntime *rt, const OVRenPyExtendedInputEventV1 *event);
  uint32_t (*input_capabilities)(RenPyRuntime *rt); /* 0 for null or no backend */
};
OV_ASSERT_SIZE(OVRenPyRuntimeApiV1, 144);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, version, 4);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, size, 8);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, reserved, 12);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, abi_version, 16);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, create, 24);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, destroy, 32);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, update_host_geometry, 40);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, forward_lifecycle_with_details, 48);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, start, 56);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, request_stop, 64);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, send_input, 72);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, send_text, 80);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, interaction_state, 88);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, state, 96);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, last_error, 104);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, bind_native_module_set, 112);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, unbind_native_module_set, 120);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, send_extended_input, 128);
OV_ASSERT_OFFSET(OVRenPyRuntimeApiV1, input_capabilities, 136);

/* The one entry the bridge looks up by name. */
typedef int (*OVRenPyAndroidSubstrateInitFn)(const OVRenPyAndroidHostBridgeV1 *bridge,
                                             OVRenPyAndroidSubstrateInitRecordV1 *out);
typedef const OVRenPySubstrateDescriptorV1 *(*OVRenPySubstrateDescriptorAccessor)(void);

/* Optional export of a substrate, found by name: whether the process can still bind a native
 * module set. 0 yes; 4 never again in this process (its interpreter holds another set's compiled
 * module table); 1 or 2 the descriptor is refused. When not 0, reason receives why, NUL-terminated
 * and cut to reason_size. Any thread; changes nothing. A substrate without it binds what bind
 * accepts. */
typedef int (*OVRenPyAndroidModuleSetBindableFn)(const OVRenPyNativeModuleSetV1 *set, char *reason,
                                                 size_t reason_size);
#define OV_RENPY_MODULE_SET_BINDABLE_SYMBOL "OVRenPyAndroidModuleSetBindableV1"

#ifdef __cplusplus
}
#endif

#endif

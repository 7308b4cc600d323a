/* The substrate's one entry by name, its descriptor and its init record. */
#include <Python.h>

#include "host_bridge_client.h"
#include "ov_renpy/substrate.h"
#include "python_host.h"
#include "runtime_api_table.h"
#include "sdl2_backend.h"
#include "substrate_export.h"
#include "substrate_identity.h"

/* The module set library this substrate links. */
extern const OVRenPyNativeModuleSetV1 *OV_SUBSTRATE_MODULE_SET_LOOKUP(const char *set_id);

/* PY_VERSION is fixed when this is compiled against the Python headers, while Py_GetVersion asks
   the linked interpreter at run time, so a reader of the record can compare the two. */
static const OVRenPySubstrateDescriptorV1 descriptor = {
    .magic = OV_RENPY_SUBSTRATE_DESCRIPTOR_MAGIC,
    .version = OV_RENPY_SUBSTRATE_DESCRIPTOR_VERSION,
    .size = OV_RENPY_SUBSTRATE_DESCRIPTOR_SIZE,
    .reserved = 0,
    .substrate_id = OV_SUBSTRATE_ID,
    .abi = OV_SUBSTRATE_ABI,
    .python_version = PY_VERSION,
    .python_get_version = Py_GetVersion,
    .runtime_api = &runtime_api_table,
};

static const OVRenPySubstrateDescriptorV1 *substrate_descriptor(void) { return &descriptor; }

const OVRenPySubstrateDescriptorV1 *OV_SUBSTRATE_DESCRIPTOR_ACCESSOR(void) OV_EXPORT_ALIAS(substrate_descriptor);

/* Checks both pointers, then the bridge's header, and only then binds the bridge and fills the
   record. A refused call therefore leaves the caller's record untouched and binds nothing. */
static int substrate_init(const OVRenPyAndroidHostBridgeV1 *bridge, OVRenPyAndroidSubstrateInitRecordV1 *out) {
  if (bridge == NULL || out == NULL) return OV_RENPY_SUBSTRATE_INIT_NULL;
  if (ov_table_check(bridge, OV_RENPY_HOST_BRIDGE_MAGIC, OV_RENPY_HOST_BRIDGE_VERSION, OV_RENPY_HOST_BRIDGE_SIZE) !=
      OV_TABLE_OK)
    return OV_RENPY_SUBSTRATE_INIT_BAD_BRIDGE;
  /* Binding comes before the record is filled, so a caller that gets the record back already has
     its bridge bound. */
  host_bridge_bind(bridge);

  ov_table_fill_header(out, OV_RENPY_SUBSTRATE_INIT_MAGIC, OV_RENPY_SUBSTRATE_INIT_VERSION,
                       OV_RENPY_SUBSTRATE_INIT_SIZE);
  out->reserved = 0;
  /* Hands out the hidden function, not the exported accessor name, so the pointer refers to this
     library's own descriptor even if another library exports that name. */
  out->substrate_descriptor = substrate_descriptor;
  out->native_module_set = OV_SUBSTRATE_MODULE_SET_LOOKUP;
  out->post_pending_call = post_pending_call;
  out->reset_keyboard_state = sdl2_backend_release_held_input;
  return 0;
}

/* Second name for substrate_init at the same address; this one is visible outside the library. */
int OVRenPyAndroidSubstrateInitV1(const OVRenPyAndroidHostBridgeV1 *bridge, OVRenPyAndroidSubstrateInitRecordV1 *out)
    OV_EXPORT_ALIAS(substrate_init);

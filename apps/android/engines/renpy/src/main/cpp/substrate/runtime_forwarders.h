/* The runtime entry points that the bridge itself exports for callers outside it. Every substrate
 * exports the same four names; the bridge's forward to the process's loaded substrate. The
 * bridge's own code never calls them: SDL_main uses the substrate's runtime API table. */
#ifndef OV_BRIDGE_RUNTIME_FORWARDERS_H
#define OV_BRIDGE_RUNTIME_FORWARDERS_H

#include <stdint.h>

#include "ov_renpy/runtime_records.h"
#include "session/bridge_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The runtime ABI version, OV_RENPY_RUNTIME_ABI_VERSION; any thread, any time. */
OV_BRIDGE_EXPORT uint32_t ov_renpy_runtime_v1_abi_version(void);
/* Loads the cp312 substrate when none is bound and answers its create's status; 6 when no cp312
 * substrate can be had. Does not hold the registry mutex while create runs. */
OV_BRIDGE_EXPORT uint32_t ov_renpy_runtime_v1_create(const OVRenPyRuntimeCreateParamsV1 *params,
                                                     const OVRenPyRuntimeHostCallbacksV1 *callbacks,
                                                     void **runtime_out);
/* The bound substrate's start, under the registry mutex; 4 when none is bound. */
OV_BRIDGE_EXPORT uint32_t ov_renpy_runtime_v1_start(void *runtime);
/* The bound substrate's destroy, under the registry mutex; nothing when none is bound. */
OV_BRIDGE_EXPORT void ov_renpy_runtime_v1_destroy(void *runtime);

#ifdef __cplusplus
}
#endif

#endif

/* Internal seams of the substrate, exported under one accessor so that a test (or a diagnostic
 * tool) that loads the library the way the engine bridge does can replace the session runner and
 * the media backend candidates, reach the host bridge client, and drive a runtime the way the
 * runner and the control channel do. Nothing in the product calls them. Main thread unless said. */
#ifndef OV_SUBSTRATE_SEAMS_H
#define OV_SUBSTRATE_SEAMS_H

#include <stddef.h>
#include <stdint.h>

#include "ov_renpy/host_bridge.h"
#include "ov_renpy/media_backend.h"
#include "ov_renpy/substrate.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OV_RENPY_SUBSTRATE_SEAMS_ACCESSOR "OVRenPySubstrateInternalSeamsV1"

typedef struct OVRenPySubstrateSeamsV1 {
  uint32_t size; /* sizeof this record */
  uint32_t reserved;
  /* Replace the runner that start posts (null restores the session runner). */
  void (*set_runner_entry)(void (*entry)(RenPyRuntime *rt));
  /* Replace the media backend candidates (null restores the build's own list). */
  void (*set_media_backends)(const OVRenPyMediaBackendV1 *const *list, size_t count);
  /* The host bridge client's forwarding operations in the bridge's table shape. */
  const OVRenPyAndroidHostBridgeV1 *(*host_bridge_client)(void);
  /* The process slot (any thread). */
  RenPyRuntime *(*current_runtime)(void);
  /* The runner's bracket and its state move from 2 to 3. */
  void (*mark_runner_active)(RenPyRuntime *rt);
  void (*enter_running)(RenPyRuntime *rt);
  void (*finish_session)(RenPyRuntime *rt, int status);
  void (*post_log)(RenPyRuntime *rt, uint32_t level, const char *text);
  /* The control channel's sinks, user = the runtime. */
  void (*interaction_sink)(void *user, uint32_t flags, uint64_t change_count, uint64_t skip_blocked_count);
  void (*startup_sink)(void *user, int32_t stage, uint64_t done, uint64_t total, uint32_t flags);
  int (*progress_sink)(void *user, uint32_t status, uint64_t seen, uint64_t total);
  void (*exception_sink)(void *user, const char *text, const char *detail);
  /* The runtime's control channel: claim and release it as the runner does, and read its pending
   * actions word without consuming it (any thread). */
  int (*claim_control_channel)(RenPyRuntime *rt);
  int (*release_control_channel)(RenPyRuntime *rt);
  uint32_t (*control_actions)(RenPyRuntime *rt);
  /* The runtime's platform channel: claim and release it as the runner does. */
  int (*claim_platform_channel)(RenPyRuntime *rt);
  int (*release_platform_channel)(RenPyRuntime *rt);
} OVRenPySubstrateSeamsV1;

typedef const OVRenPySubstrateSeamsV1 *(*OVRenPySubstrateSeamsAccessor)(void);

#ifdef __cplusplus
}
#endif

#endif

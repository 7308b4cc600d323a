/*
 * Fills one constant table with pointers to the substrate's internal functions and exports a
 * single accessor for it. Entries whose signatures already match point straight at the runtime,
 * runner, media and bridge client functions. The channel entries go through small adapters,
 * because those functions take a channel while the table's callers hold only a runtime. The table
 * has no state of its own, so calls through it act on the same runtime and overrides the substrate
 * uses.
 */
#include "substrate_seams.h"

#include "host_bridge_client.h"
#include "media_backend_selection.h"
#include "runtime_object.h"
#include "session_runner.h"
#include "substrate_export.h"

/* Passes on the channel's own answer; the session runner takes any non-zero result of this claim
   as a refusal. */
static int claim_control_channel(RenPyRuntime *rt) { return control_channel_claim(&rt->control); }
static int release_control_channel(RenPyRuntime *rt) { return control_channel_release(&rt->control); }
static uint32_t control_actions(RenPyRuntime *rt) { return control_channel_pending_actions(&rt->control); }
static int claim_platform_channel(RenPyRuntime *rt) { return platform_channel_claim(&rt->platform); }
static int release_platform_channel(RenPyRuntime *rt) { return platform_channel_release(&rt->platform); }

/* The reserved field is not named here, so C initialises it to zero. */
static const OVRenPySubstrateSeamsV1 seams = {
    .size = sizeof(OVRenPySubstrateSeamsV1),
    .set_runner_entry = session_runner_override_entry,
    .set_media_backends = media_backend_override_candidates,
    .host_bridge_client = host_bridge_client_table,
    .current_runtime = runtime_current,
    .mark_runner_active = runtime_mark_runner_active,
    .enter_running = runtime_enter_running,
    .finish_session = runtime_finish_session,
    .post_log = runtime_post_log,
    .interaction_sink = runtime_interaction_sink,
    .startup_sink = runtime_startup_sink,
    .progress_sink = runtime_progress_sink,
    .exception_sink = runtime_exception_sink,
    .claim_control_channel = claim_control_channel,
    .release_control_channel = release_control_channel,
    .control_actions = control_actions,
    .claim_platform_channel = claim_platform_channel,
    .release_platform_channel = release_platform_channel,
};

/* Returns the address of static storage, so the pointer stays valid while the library is loaded
   and must not be freed. */
OV_EXPORT const OVRenPySubstrateSeamsV1 *OVRenPySubstrateInternalSeamsV1(void) { return &seams; }

/*
 * Passes each exported call straight on to the bridge's own function and keeps no state, so the
 * order of publishing and applying rests with the caller.
 */
#include "testing/media_host_testing.h"

using namespace ov_bridge;

void ov_renpy_bridge_testing_publish_sdl3_host_ops(Session &session, const OVRenPySDL3HostOps *ops) {
  publishSdl3HostOps(session, ops);
}

void ov_renpy_bridge_testing_publish_sdl1_entry_points(Session &session, const Sdl1MediaEntryPoints &entryPoints) {
  publishSdl1EntryPoints(session, entryPoints);
}

void ov_renpy_bridge_testing_apply_audio_settings_to_sdl2(Session &session) { applyAudioSettingsToSdl2(session); }

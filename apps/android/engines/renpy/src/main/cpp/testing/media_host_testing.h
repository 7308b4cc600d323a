// The test variant's access to what SDL_main calls when it binds a media host: the hosts'
// entry points are published, then the remembered audio settings applied.
#ifndef OV_BRIDGE_MEDIA_HOST_TESTING_H
#define OV_BRIDGE_MEDIA_HOST_TESTING_H

#include "lifecycle/audio_settings.h"
#include "session/bridge_export.h"
#include "session/session.h"

OV_BRIDGE_EXPORT void ov_renpy_bridge_testing_publish_sdl3_host_ops(ov_bridge::Session &session,
                                                                    const OVRenPySDL3HostOps *ops);
OV_BRIDGE_EXPORT void ov_renpy_bridge_testing_publish_sdl1_entry_points(
    ov_bridge::Session &session, const ov_bridge::Sdl1MediaEntryPoints &entryPoints);
OV_BRIDGE_EXPORT void ov_renpy_bridge_testing_apply_audio_settings_to_sdl2(ov_bridge::Session &session);

#endif

// Binding the media host that a native module set asks for: the SDL 3 host shim or the SDL 1.2
// layer when the substrate already loaded them, else the application's SDL 2 directly.
#ifndef OV_BRIDGE_MEDIA_HOST_BINDING_H
#define OV_BRIDGE_MEDIA_HOST_BINDING_H

#include <string>

#include "ov_renpy/native_module_set.h"
#include "session/session.h"

namespace ov_bridge {

enum class MediaHost { kSdl2, kSdl1, kSdl3 };

// The first of the set's requirement tokens that names SDL 3 or SDL 1.2 decides; SDL 2 otherwise.
MediaHost mediaHostFor(const OVRenPyNativeModuleSetV1 &set);

// Engine thread. Binds the host and hands it the Session's volume and keep-audio setting (and, for
// SDL 1.2, the pending window). False, with error, when the host the set asks for is not loaded.
bool bindMediaHost(Session &session, MediaHost host, std::string &error);

}  // namespace ov_bridge

#endif

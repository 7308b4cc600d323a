/* The SDL 1.2 media backend of the Python 2.7 substrate: a thin adapter over libov_vn_sdl1, bound
 * only to the exact build of the layer the substrate was made with. Stateless; every handler runs
 * on the engine's main thread except request_stop (any thread; the layer guards its queue). */
#ifndef OV_ENGINE_SDL1_BACKEND_H
#define OV_ENGINE_SDL1_BACKEND_H

#include "ov_renpy/media_backend.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The backend's constant table; the candidate list of the substrate picks it up by this name. */
const OVRenPyMediaBackendV1 *OVRenPySDL1MediaBackend(void);

#ifdef __cplusplus
}
#endif

#endif

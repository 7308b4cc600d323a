/* The media backends this substrate build offers and the choice among them. At each create the
 * runtime takes the candidate list, chooses the one backend that the claimed native module set's
 * "media-backend-" requirement token names, and checks its version. */
#ifndef OV_SUBSTRATE_MEDIA_BACKEND_SELECTION_H
#define OV_SUBSTRATE_MEDIA_BACKEND_SELECTION_H

#include <stddef.h>
#include <stdint.h>

#include "ov_renpy/media_backend.h"
#include "ov_renpy/native_module_set.h"

/* The runtime's binding to its backend. Engine main thread: written at create, by the pointer
 * routing and at the free; host_view is also read by request_stop and destroy on any thread, which
 * the bridge calls only while the runtime exists, so it never changes under them. */
typedef struct MediaBackendBinding {
  void *host_view; /* null while no backend is bound */
  const OVRenPyMediaBackendV1 *backend;
  uint32_t pointer_down;
  int32_t pointer_id;
} MediaBackendBinding;

/* The candidates of this build in ascending name order; *count receives their number. */
const OVRenPyMediaBackendV1 *const *media_backend_candidates(size_t *count);

/* Replaces the candidate list (null restores the build's own); for the substrate's seams. */
void media_backend_override_candidates(const OVRenPyMediaBackendV1 *const *list, size_t count);

/* Clears the binding, then fills its backend on success. Statuses: 1 a set that declares
 * requirement tokens without a list, 2 an unusable candidate list, token list or choice, or a
 * version check that refused, 3 a version check that found another media library. */
int choose_media_backend(const OVRenPyNativeModuleSetV1 *set, MediaBackendBinding *binding);

#endif

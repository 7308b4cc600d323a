#include <stdatomic.h>

#include "media_backend_selection.h"
#include "sdl2_backend.h"

/* An SDL 1.2 backend offered by a library already in the global scope; none of ours provides it. */
extern const OVRenPyMediaBackendV1 *OVRenPySDL1MediaBackend(void) __attribute__((weak));
#if OV_SUBSTRATE_OFFERS_SDL3
/* The SDL 3 host shim's backend: the substrates that link the shim offer it. */
extern const OVRenPyMediaBackendV1 *OVRenPySDL3MediaBackend(void) __attribute__((weak));
#endif

#define MAX_CANDIDATES 3

/* Main thread: refilled at each create, ascending by name. */
static const OVRenPyMediaBackendV1 *built_in_candidates[MAX_CANDIDATES];

/* Written by the seams on the engine's main thread before any create, read at create on the same
 * thread; atomic so a misuse from another thread cannot tear the pair's pointer. */
static _Atomic(const OVRenPyMediaBackendV1 *const *) override_list;
static _Atomic size_t override_count;
static atomic_bool overridden;

void media_backend_override_candidates(const OVRenPyMediaBackendV1 *const *list, size_t count) {
  atomic_store(&override_list, list);
  atomic_store(&override_count, list != NULL ? count : 0);
  atomic_store(&overridden, list != NULL);
}

const OVRenPyMediaBackendV1 *const *media_backend_candidates(size_t *count) {
  if (atomic_load(&overridden)) {
    *count = atomic_load(&override_count);
    return atomic_load(&override_list);
  }
  size_t n = 0;
  if (OVRenPySDL1MediaBackend != NULL) built_in_candidates[n++] = OVRenPySDL1MediaBackend();
  built_in_candidates[n++] = sdl2_media_backend();
#if OV_SUBSTRATE_OFFERS_SDL3
  if (OVRenPySDL3MediaBackend != NULL) built_in_candidates[n++] = OVRenPySDL3MediaBackend();
#endif
  *count = n;
  return built_in_candidates;
}

#include <stdatomic.h>

#include "media_backend_selection.h"

/* The built-in SDL 2 backend and, in the cp312 build, the SDL 3 host's backend join this list,
 * ascending by name; until they do, every create fails its backend choice with 2. */
static const OVRenPyMediaBackendV1 *const *const built_in_candidates = NULL;
static const size_t built_in_count = 0;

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
  *count = built_in_count;
  return built_in_candidates;
}

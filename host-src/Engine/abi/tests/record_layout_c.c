/* Compiles the shared headers as C11 so their static_asserts hold for C readers as well. */
#include <stddef.h>

#include "ov_renpy/runtime_records.h"
#include "ov_renpy/versioned_table.h"

size_t ov_layout_c_sizes(size_t *out, size_t capacity) {
  const size_t sizes[] = {sizeof(OVRenPyRuntimeCreateParamsV1), sizeof(OVRenPyRuntimeHostCallbacksV1),
                          sizeof(OVRenPyInputEventV1),          sizeof(OVRenPyExtendedInputEventV1),
                          sizeof(OVRenPyLifecycleDetailsV1),    sizeof(OVRenPyHostGeometryV1),
                          sizeof(OVRenPyInteractionStateV1)};
  size_t n = sizeof sizes / sizeof sizes[0];
  for (size_t i = 0; i < n && i < capacity; ++i) out[i] = sizes[i];
  return n;
}

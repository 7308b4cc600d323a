/* The acceptance rules of the runtime interface's records, in one place for the engine bridge,
 * the substrates and the media hosts. Pure functions, callable from any thread. */
#ifndef OV_RENPY_RUNTIME_ABI_RULES_H
#define OV_RENPY_RUNTIME_ABI_RULES_H

#include <stdbool.h>
#include <stdint.h>

#include "ov_renpy/runtime_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OV_RENPY_FEATURES_MAX_BYTES 511u
#define OV_RENPY_FEATURES_MAX_TOKENS 16u
#define OV_RENPY_FEATURE_TOKEN_MAX_BYTES 32u
#define OV_RENPY_VARIANT_MAX_BYTES 255u
#define OV_RENPY_VARIANT_MAX_WORDS 16u
#define OV_RENPY_VARIANT_WORD_MAX_BYTES 32u

/* Non-null with "/" as the first byte. */
bool ov_renpy_root_is_absolute(const char *root);

/* Null or empty lists mean none and are valid. */
bool ov_renpy_feature_list_valid(const char *features);

/* Null or empty variants mean "large pc" and are valid. */
bool ov_renpy_variant_valid(const char *variant);

/* Status 0, 1 or 2 for create parameters, checked in the order the runtime's create reports:
 * null or a size below 8 (1), the version range (2), then every field rule (1). */
int ov_renpy_create_params_status(const OVRenPyRuntimeCreateParamsV1 *params);

/* The flags as the runtime stores them: with 64 set, the bits of 0x8B are cleared. */
uint32_t ov_renpy_normalise_configuration_flags(uint32_t flags);

/* Null means no notifications and is acceptable; otherwise size must be at least 32. */
bool ov_renpy_host_callbacks_acceptable(const OVRenPyRuntimeHostCallbacksV1 *callbacks);

/* The copy a reader keeps of a callbacks record: the fields that `size` covers whole, capped at
 * the record's own size; a field cut by the size counts as absent (zero). A null record gives a
 * zeroed copy. */
void ov_renpy_host_callbacks_copy(const OVRenPyRuntimeHostCallbacksV1 *callbacks, OVRenPyRuntimeHostCallbacksV1 *out);

/* Game progress reports: status 1 to 4, counts below 2^63, seen <= total for status 1, zero
 * counts for statuses 2 to 4. */
bool ov_renpy_game_progress_valid(uint32_t status, uint64_t seen, uint64_t total);

/* Start-up progress: the last accepted step and the sequence of accepted steps. Zero-initialise
 * before the first step. Owned by whoever serialises the steps (the runtime, under its mutex). */
typedef struct OVRenPyStartupProgressTracker {
  int32_t stage;
  uint64_t done;
  uint64_t total;
  uint32_t flags;
  uint64_t sequence;
  bool any_accepted;
  bool first_frame_seen;
} OVRenPyStartupProgressTracker;

/* Accepts or refuses one step. An accepted step is recorded and gets the next sequence number
 * (counting from 1, skipping 0 on wrap-around), returned through sequence_out; a refused step
 * changes nothing. */
bool ov_renpy_startup_progress_accept(OVRenPyStartupProgressTracker *tracker, uint32_t stage,
                                      uint64_t done, uint64_t total, uint32_t flags,
                                      uint64_t *sequence_out);

#ifdef __cplusplus
}
#endif

#endif

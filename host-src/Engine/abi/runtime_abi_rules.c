/*
 * Judges runtime records and progress reports by fixed rules and makes the size-limited copies
 * that readers keep. Records carry their own size, and a field is read only after that size is
 * known to cover it. The text grammars are checked in one pass without copying. Start-up progress
 * is the one stateful part: the caller's tracker holds the last accepted step, and each new step
 * is checked by itself, then against the tracker, before it is recorded.
 */
#include "runtime_abi_rules.h"

#include <string.h>

bool ov_renpy_root_is_absolute(const char *root) { return root != NULL && root[0] == '/'; }

/* A token starts with a lower-case letter; digits and + - . may only follow, so "a1" passes and
   "1a" does not. */
static bool feature_token_byte(unsigned char c, bool first) {
  if (c >= 'a' && c <= 'z') return true;
  if (first) return false;
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

/* Byte order with a prefix sorting first; -1, 0 or 1. */
static int compare_tokens(const char *a, size_t alen, const char *b, size_t blen) {
  /* Compares the shared length first. For "gl" and "gles" n is 2 and the bytes match, so the
     shorter length decides and the result is -1. */
  size_t n = alen < blen ? alen : blen;
  int c = memcmp(a, b, n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (alen == blen) return 0;
  return alen < blen ? -1 : 1;
}

bool ov_renpy_feature_list_valid(const char *features) {
  if (features == NULL || features[0] == '\0') return true;
  size_t total = strlen(features);
  if (total > OV_RENPY_FEATURES_MAX_BYTES) return false;

  /* Points into the list itself, where tokens end at a comma and not a NUL; hence the separate
     length. */
  const char *previous = NULL;
  size_t previous_len = 0;
  unsigned tokens = 0;
  const char *p = features;
  for (;;) {
    const char *start = p;
    while (*p != '\0' && *p != ',') {
      if (!feature_token_byte((unsigned char)*p, p == start)) return false;
      ++p;
    }
    size_t len = (size_t)(p - start);
    if (len == 0 || len > OV_RENPY_FEATURE_TOKEN_MAX_BYTES) return false;
    if (++tokens > OV_RENPY_FEATURES_MAX_TOKENS) return false;
    /* Equal tokens compare as 0, so a duplicate is refused along with a wrong order. */
    if (previous != NULL && compare_tokens(previous, previous_len, start, len) >= 0) return false;
    previous = start;
    previous_len = len;
    if (*p == '\0') return true;
    ++p; /* the comma; an empty token after it is refused on the next round */
  }
}

static bool variant_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool ov_renpy_variant_valid(const char *variant) {
  if (variant == NULL || variant[0] == '\0') return true;
  if (strlen(variant) > OV_RENPY_VARIANT_MAX_BYTES) return false;
  unsigned words = 0;
  const char *p = variant;
  for (;;) {
    const char *start = p;
    while (*p != '\0' && *p != ' ') {
      if (!variant_byte((unsigned char)*p)) return false;
      ++p;
    }
    size_t len = (size_t)(p - start);
    /* Words are parted by exactly one space: a leading, trailing or doubled space yields an empty
       word and is refused here. */
    if (len == 0 || len > OV_RENPY_VARIANT_WORD_MAX_BYTES) return false;
    if (++words > OV_RENPY_VARIANT_MAX_WORDS) return false;
    if (*p == '\0') return true;
    ++p;
  }
}

int ov_renpy_create_params_status(const OVRenPyRuntimeCreateParamsV1 *params) {
  /* The size is tested before version is touched, so a record under 8 bytes is never read past its
     size field. */
  if (params == NULL || params->size < 8) return OV_RENPY_STATUS_INVALID;
  if (params->version < OV_RENPY_CREATE_PARAMS_MIN_VERSION ||
      params->version > OV_RENPY_CREATE_PARAMS_MAX_VERSION)
    return OV_RENPY_STATUS_UNSUPPORTED;
  /* Must precede the root reads below, as a shorter record need not contain those pointers. Coming
     after the version test, it lets a short record of an unknown version report UNSUPPORTED. */
  if (params->size < OV_RENPY_CREATE_PARAMS_MIN_SIZE) return OV_RENPY_STATUS_INVALID;
  const char *roots[] = {params->game_root,  params->save_root,      params->renpy_root,
                         params->writable_container_root, params->cache_root, params->log_root,
                         params->temporary_root, params->substrate_root, params->engine_library_root};
  for (size_t i = 0; i < sizeof roots / sizeof roots[0]; ++i)
    if (!ov_renpy_root_is_absolute(roots[i])) return OV_RENPY_STATUS_INVALID;
  if (params->configuration_flags >= OV_RENPY_CONFIG_LIMIT || params->reserved0 != 0 ||
      params->platform_permissions > OV_RENPY_PERMISSION_MAX || params->reserved1 != 0)
    return OV_RENPY_STATUS_INVALID;
  if (!ov_renpy_feature_list_valid(params->features)) return OV_RENPY_STATUS_INVALID;
  /* The variant lies past the minimum size, so for a record that ends before it the field is not
     read at all. */
  if (params->size >= OV_RENPY_CREATE_PARAMS_VARIANT_SIZE && !ov_renpy_variant_valid(params->variant))
    return OV_RENPY_STATUS_INVALID;
  return OV_RENPY_STATUS_OK;
}

uint32_t ov_renpy_normalise_configuration_flags(uint32_t flags) {
  /* For example 0x4B has 64 set and becomes 0x40, while 0x0B comes back unchanged. */
  return (flags & OV_RENPY_CONFIG_CLEAR_SESSION_BITS) ? (flags & ~OV_RENPY_CONFIG_CLEARED_BY_64) : flags;
}

void ov_renpy_host_callbacks_copy(const OVRenPyRuntimeHostCallbacksV1 *callbacks, OVRenPyRuntimeHostCallbacksV1 *out) {
  /* Zeroed first, so any field not taken below stays null or zero. */
  memset(out, 0, sizeof *out);
  if (callbacks == NULL) return;
  uint32_t size = callbacks->size;
  /* The copy claims no more than it holds, even when the source record is larger. */
  out->size = size < sizeof *out ? size : (uint32_t)sizeof *out;
#define OV_TAKE(field) \
  if (OV_SIZE_COVERS(size, OVRenPyRuntimeHostCallbacksV1, field)) out->field = callbacks->field
  OV_TAKE(reserved);
  OV_TAKE(user);
  OV_TAKE(state_changed);
  OV_TAKE(log);
  OV_TAKE(interaction);
  OV_TAKE(startup_progress);
  OV_TAKE(game_progress);
#undef OV_TAKE
}

bool ov_renpy_host_callbacks_acceptable(const OVRenPyRuntimeHostCallbacksV1 *callbacks) {
  /* ov_renpy_host_callbacks_copy does not apply this minimum; it copies what a shorter record
     covers, so acceptance has to be asked separately. */
  return callbacks == NULL || callbacks->size >= OV_RENPY_HOST_CALLBACKS_MIN_SIZE;
}

bool ov_renpy_game_progress_valid(uint32_t status, uint64_t seen, uint64_t total) {
  const uint64_t limit = UINT64_C(1) << 63;
  if (status < 1 || status > OV_RENPY_GAME_PROGRESS_STATUS_MAX) return false;
  if (seen >= limit || total >= limit) return false;
  if (status == OV_RENPY_GAME_PROGRESS_COUNTED) return seen <= total;
  return seen == 0 && total == 0;
}

static bool startup_step_well_formed(uint32_t stage, uint64_t done, uint64_t total, uint32_t flags) {
  if (stage < OV_RENPY_STARTUP_STAGE_FIRST || stage > OV_RENPY_STARTUP_STAGE_LAST) return false;
  if (flags >= OV_RENPY_STARTUP_FLAGS_LIMIT) return false;
  if ((flags & OV_RENPY_STARTUP_FLAG_1) && (flags & OV_RENPY_STARTUP_FLAG_2)) return false;
  /* With a total of 0 done has no upper bound. */
  if (total != 0 && done > total) return false;
  /* The first frame can only be reported by a step that completes the last stage with a non-zero
     total fully done, such as 3 of 3. */
  if (flags & OV_RENPY_STARTUP_FIRST_FRAME) {
    if (stage != OV_RENPY_STARTUP_STAGE_LAST || !(flags & OV_RENPY_STARTUP_COMPLETE)) return false;
    if (total < 1 || done != total) return false;
  }
  return true;
}

static bool startup_step_follows(const OVRenPyStartupProgressTracker *t, uint32_t stage, uint64_t done,
                                 uint64_t total, uint32_t flags) {
  /* The first frame ends the run; every later step is refused. */
  if (t->first_frame_seen) return false;
  if (!t->any_accepted) return stage == OV_RENPY_STARTUP_STAGE_FIRST;
  int32_t s = (int32_t)stage;
  bool last_complete = (t->flags & OV_RENPY_STARTUP_COMPLETE) != 0;
  if (s < t->stage) return false;
  if (s > t->stage) {
    /* Stages advance one at a time, and the current one must be complete first. Only entry to the
       last stage is exempt from completion, not from the single step. */
    if (s != t->stage + 1) return false;
    return last_complete || s == OV_RENPY_STARTUP_STAGE_LAST;
  }
  /* A completed stage takes no more steps, so if the last stage completes without the first-frame
     flag, that flag can no longer be accepted. */
  if (last_complete || done < t->done) return false;
  /* An exact repeat is no progress. After 2 of 5, another 2 of 5 with the same flags is refused,
     while 3 of 5 or 2 of 6 is accepted. */
  return !(done == t->done && total == t->total && flags == t->flags);
}

bool ov_renpy_startup_progress_accept(OVRenPyStartupProgressTracker *tracker, uint32_t stage,
                                      uint64_t done, uint64_t total, uint32_t flags,
                                      uint64_t *sequence_out) {
  if (tracker == NULL) return false;
  /* Runs first because startup_step_follows casts the stage to a signed value and relies on its
     range. */
  if (!startup_step_well_formed(stage, done, total, flags)) return false;
  if (!startup_step_follows(tracker, stage, done, total, flags)) return false;
  /* The tracker is written only from here on, after both checks, which is what leaves it untouched
     on refusal. */
  tracker->stage = (int32_t)stage;
  tracker->done = done;
  tracker->total = total;
  tracker->flags = flags;
  tracker->any_accepted = true;
  if (flags & OV_RENPY_STARTUP_FIRST_FRAME) tracker->first_frame_seen = true;
  if (++tracker->sequence == 0) tracker->sequence = 1;
  if (sequence_out != NULL) *sequence_out = tracker->sequence;
  return true;
}

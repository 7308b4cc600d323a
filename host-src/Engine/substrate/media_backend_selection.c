/*
 * Picks the media backend for a runtime from the candidates this build offers. The candidate list
 * is checked as a whole first, then the module set's requirement tokens are walked and the one
 * with the backend prefix is looked up by exact name, and last the chosen backend checks its
 * library version. The binding is cleared at the start and gets its backend only when all of this
 * succeeds, so after a failure it holds none.
 */
#include "media_backend_selection.h"

#include <stdbool.h>
#include <string.h>

#include "ov_renpy/runtime_codes.h"

/* The size of a string literal counts its terminator, hence the minus one; with it, strncmp would
   demand that the name end right after the prefix. */
static const size_t prefix_length = sizeof OV_RENPY_MEDIA_BACKEND_NAME_PREFIX - 1;

/* Non-null, non-empty and shorter than the limit. */
static bool bounded_text(const char *text) {
  if (text == NULL || text[0] == '\0') return false;
  /* strnlen returns the limit itself when no terminator is found in that range, so the longest
     accepted text is one byte shorter than the limit and nothing beyond the limit is read. */
  return strnlen(text, OV_RENPY_MEDIA_BACKEND_TEXT_LIMIT) < OV_RENPY_MEDIA_BACKEND_TEXT_LIMIT;
}

static bool names_backend(const char *text) { return strncmp(text, OV_RENPY_MEDIA_BACKEND_NAME_PREFIX, prefix_length) == 0; }

static bool candidate_usable(const OVRenPyMediaBackendV1 *b) {
  if (ov_table_check(b, OV_RENPY_MEDIA_BACKEND_MAGIC, OV_RENPY_MEDIA_BACKEND_VERSION, OV_RENPY_MEDIA_BACKEND_SIZE) !=
          OV_TABLE_OK ||
      b->reserved != 0)
    return false;
  if (!bounded_text(b->name) || !names_backend(b->name) || !bounded_text(b->variant)) return false;
  /* send_extended_input is not demanded here, so whoever calls it must test it for null first. */
  return b->check_version != NULL && b->bind != NULL && b->unbind != NULL && b->update_geometry != NULL &&
         b->forward_lifecycle != NULL && b->configure_audio_policy != NULL && b->send_input != NULL &&
         b->send_text != NULL && b->request_stop != NULL && b->begin_main_loop != NULL && b->end_main_loop != NULL;
}

/* One unusable entry refuses the whole list, even if another would have been chosen. Names must
   rise strictly, so duplicates are refused and candidate_named can have only one match. An empty
   list passes. */
static bool candidates_usable(const OVRenPyMediaBackendV1 *const *list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!candidate_usable(list[i])) return false;
    if (i > 0 && strcmp(list[i - 1]->name, list[i]->name) >= 0) return false;
  }
  return true;
}

static const OVRenPyMediaBackendV1 *candidate_named(const OVRenPyMediaBackendV1 *const *list, size_t count,
                                                    const char *name) {
  for (size_t i = 0; i < count; ++i)
    if (strcmp(list[i]->name, name) == 0) return list[i];
  return NULL;
}

int choose_media_backend(const OVRenPyNativeModuleSetV1 *set, MediaBackendBinding *binding) {
  memset(binding, 0, sizeof *binding);
  if (set->requirement_count != 0 && set->requirements == NULL) return OV_RENPY_STATUS_INVALID;

  size_t count = 0;
  const OVRenPyMediaBackendV1 *const *list = media_backend_candidates(&count);
  if (count != 0 && list == NULL) return OV_RENPY_STATUS_UNSUPPORTED;
  if (!candidates_usable(list, count)) return OV_RENPY_STATUS_UNSUPPORTED;
  if (set->requirement_count == 0) return OV_RENPY_STATUS_UNSUPPORTED;

  const OVRenPyMediaBackendV1 *chosen = NULL;
  unsigned backend_tokens = 0;
  const char *previous = NULL;
  /* Tokens of other kinds are skipped but still have to be bounded and in strictly ascending
     order, so a repeated token is refused whatever it names. */
  for (uint64_t i = 0; i < set->requirement_count; ++i) {
    const char *token = set->requirements[i];
    if (!bounded_text(token)) return OV_RENPY_STATUS_UNSUPPORTED;
    if (previous != NULL && strcmp(previous, token) >= 0) return OV_RENPY_STATUS_UNSUPPORTED;
    previous = token;
    if (!names_backend(token)) continue;
    chosen = candidate_named(list, count, token);
    if (chosen == NULL) return OV_RENPY_STATUS_UNSUPPORTED;
    ++backend_tokens;
  }
  /* Two different backend tokens that both match candidates end here with a count of 2; none at
     all ends here with 0. */
  if (backend_tokens != 1) return OV_RENPY_STATUS_UNSUPPORTED;

  int version = chosen->check_version();
  if (version == OV_RENPY_STATUS_MEDIA_VERSION) return OV_RENPY_STATUS_MEDIA_VERSION;
  if (version != 0) return OV_RENPY_STATUS_UNSUPPORTED;
  /* Only the backend is filled in; host_view stays null, so the main routing entries still answer
     wrong state until a view is bound. */
  binding->backend = chosen;
  return OV_RENPY_STATUS_OK;
}

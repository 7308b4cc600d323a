/*
 * Builds the runtime's own copy of the create parameters and frees it again. All strings are
 * duplicated first, then a fresh record is filled with pointers to the duplicates, so it does not
 * depend on the caller's strings afterwards. A failed allocation ends the chain of copies and
 * releases those already made.
 */
#include <stdlib.h>
#include <string.h>

#include "runtime_object.h"
#include "substrate_identity.h"

/* The caller frees the result. Both "/a" with "b" and "/a/" with "b" give "/a/b"; an empty first
   part gives "/b". The flag slash counts as 0 or 1 in the size and the offsets. */
static char *join_path(const char *first, const char *second) {
  size_t a = strlen(first), b = strlen(second);
  bool slash = a == 0 || first[a - 1] != '/';
  char *joined = malloc(a + slash + b + 1);
  if (joined == NULL) return NULL;
  memcpy(joined, first, a);
  if (slash) joined[a] = '/';
  memcpy(joined + a + slash, second, b + 1);
  return joined;
}

/* The text must not be null, which is why missing features and variant are replaced before the
   copying starts. */
static bool copy_into(char **slot, const char *text) {
  *slot = strdup(text);
  return *slot != NULL;
}

bool runtime_session_params_build(RuntimeSessionParams *s, const OVRenPyRuntimeCreateParamsV1 *in) {
  /* Zeroing first lets the failure path free every slot, since those not yet reached are null. */
  memset(s, 0, sizeof *s);
  const char *features = in->features != NULL ? in->features : "";
  /* A shorter record ends before the variant field, so its size is checked before the field is
     read. */
  const char *variant = in->size >= OV_RENPY_CREATE_PARAMS_VARIANT_SIZE ? in->variant : NULL;
  if (variant == NULL || variant[0] == '\0') variant = OV_RENPY_DEFAULT_VARIANT;

  bool ok = copy_into(&s->game_root, in->game_root) && copy_into(&s->save_root, in->save_root) &&
            copy_into(&s->renpy_root, in->renpy_root) &&
            copy_into(&s->writable_container_root, in->writable_container_root) &&
            copy_into(&s->cache_root, in->cache_root) && copy_into(&s->log_root, in->log_root) &&
            copy_into(&s->temporary_root, in->temporary_root) && copy_into(&s->substrate_root, in->substrate_root) &&
            copy_into(&s->engine_library_root, in->engine_library_root) && copy_into(&s->features, features) &&
            copy_into(&s->variant, variant) &&
            (s->stdlib_dir = join_path(in->substrate_root, OV_SUBSTRATE_STDLIB_SUBDIR)) != NULL;
  if (!ok) {
    runtime_session_params_free(s);
    return false;
  }

  OVRenPyRuntimeCreateParamsV1 *p = &s->params;
  /* The size and version describe this copy, not the caller's record: variant is filled in here
     even when the input had none. */
  p->size = OV_RENPY_CREATE_PARAMS_VARIANT_SIZE;
  p->version = OV_RENPY_RUNTIME_ABI_VERSION;
  p->game_root = s->game_root;
  p->save_root = s->save_root;
  p->host_view = in->host_view;
  p->configuration_flags = ov_renpy_normalise_configuration_flags(in->configuration_flags);
  p->reserved0 = 0;
  p->renpy_root = s->renpy_root;
  p->writable_container_root = s->writable_container_root;
  p->cache_root = s->cache_root;
  p->log_root = s->log_root;
  p->temporary_root = s->temporary_root;
  p->platform_permissions = in->platform_permissions;
  p->reserved1 = 0;
  p->features = s->features;
  p->substrate_root = s->substrate_root;
  p->engine_library_root = s->engine_library_root;
  p->variant = s->variant;
  return true;
}

void runtime_session_params_free(RuntimeSessionParams *s) {
  char *owned[] = {s->game_root,     s->save_root,      s->renpy_root,          s->writable_container_root,
                   s->cache_root,    s->log_root,       s->temporary_root,      s->substrate_root,
                   s->engine_library_root, s->features, s->variant,             s->stdlib_dir};
  for (size_t i = 0; i < sizeof owned / sizeof owned[0]; ++i) free(owned[i]);
  /* Clears the pointers in params too, which would otherwise refer to freed strings, and makes a
     second call harmless. */
  memset(s, 0, sizeof *s);
}

/*
 * Resolves directories to canonical form and decides whether a set of session roots may be used
 * together. The containment rules compare path text, so they rely on resolve_layout_directory
 * having removed links and dot segments first.
 */
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "python_host_state.h"

char *resolve_layout_directory(const char *path, const char **text) {
  if (path == NULL || path[0] != '/') {
    *text = "runtime path must be absolute";
    return NULL;
  }
  /* Turns /data/game/../save into /data/save. The result is allocated by realpath and belongs to
     the caller. */
  char *canonical = realpath(path, NULL);
  struct stat info;
  /* The file system root is refused because every other directory would lie within it. */
  if (canonical == NULL || stat(canonical, &info) != 0 || !S_ISDIR(info.st_mode) || strcmp(canonical, "/") == 0) {
    free(canonical);
    *text = "runtime path is not an eligible directory";
    return NULL;
  }
  return canonical;
}


static bool overlaps(const char *a, const char *b) { return path_lies_within(a, b) || path_lies_within(b, a); }

static bool absolute_not_root(const char *path) { return path != NULL && path[0] == '/' && strcmp(path, "/") != 0; }

bool session_roots_contained(const char *writable_container, const char *game, const char *save, const char *cache,
                             const char *log, const char *temporary, const char *renpy_root,
                             const char *substrate_root) {
  if (!absolute_not_root(save) || !absolute_not_root(game) || !absolute_not_root(writable_container)) return false;
  if (!path_lies_within(cache, writable_container) || !path_lies_within(log, writable_container) ||
      !path_lies_within(temporary, writable_container))
    return false;
  /* The game directory may be inside, beside or equal to the container, but not above it: with the
     container at /data/app, /data is refused. The second test lets the equal case through, and the
     save directory follows the same rule. */
  if (path_lies_within(writable_container, game) && !path_lies_within(game, writable_container)) return false;
  if (path_lies_within(writable_container, save) && !path_lies_within(save, writable_container)) return false;
  const char *session_roots[] = {writable_container, game, save, cache, log, temporary};
  for (size_t i = 0; i < sizeof session_roots / sizeof session_roots[0]; ++i) {
    /* Neither direction is allowed, so session data cannot sit among engine files nor enclose
       them. */
    if (overlaps(session_roots[i], renpy_root) || overlaps(session_roots[i], substrate_root)) return false;
  }
  return true;
}


/* Nulling each slot makes a repeated call harmless. */
void free_layout(char **layout) {
  for (size_t i = 0; i < LAYOUT_COUNT; ++i) {
    free(layout[i]);
    layout[i] = NULL;
  }
}

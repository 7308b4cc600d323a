/*
 * Tests containment on the text alone, and equality after realpath resolves the path but not the
 * entry.
 */
#include "layout_paths.h"

#include <stdlib.h>
#include <string.h>

bool path_lies_within(const char *path, const char *directory) {
  if (path == NULL || directory == NULL) return false;
  size_t length = strlen(directory);
  /* Under /a/game, /a/game/x passes and /a/games fails at the s. */
  return strncmp(path, directory, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

bool layout_path_matches(const char *path, const char *entry) {
  if (path == NULL || entry == NULL) return path == NULL && entry == NULL;
  char *canonical = realpath(path, NULL);
  bool equal = canonical != NULL && strcmp(canonical, entry) == 0;
  free(canonical);
  return equal;
}

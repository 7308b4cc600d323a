#include "managed_video_path.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { component_max = 255 };

/* The part of path below root, or null when path does not continue root with '/'. */
static const char *below(const char *path, const char *root) {
  if (root == NULL) return NULL;
  size_t n = strlen(root);
  if (n < 2 || strncmp(path, root, n) != 0 || path[n] != '/') return NULL;
  return path + n + 1;
}

/* Closes fd keeping errno; answers -saved errno. */
static int close_failing(int fd, int error) {
  close(fd);
  return -error;
}

/* A root as the host hands paths out: its canonical form (the roots given may pass through a
 * symbolic link, as Android data paths do); the root as given when it cannot be resolved. */
static const char *canonical_root(const char *root, char canonical[PATH_MAX]) {
  if (root == NULL) return NULL;
  if (realpath(root, canonical) == NULL || strlen(canonical) >= MANAGED_VIDEO_PATH_MAX) return root;
  return canonical;
}

/* The part of path below root, compared against the canonical root and then the root as given;
 * *opened receives the directory to open, always the canonical one when there is one. */
static const char *below_root(const char *path, const char *root, const char *canonical, const char **opened) {
  const char *rest = below(path, canonical);
  if (rest == NULL) rest = below(path, root);
  *opened = canonical;
  return rest;
}

int managed_video_open(const char *path, const char *root_a, const char *root_b) {
  char canonical_a[PATH_MAX], canonical_b[PATH_MAX];
  const char *root = NULL;
  const char *rest = below_root(path, root_a, canonical_root(root_a, canonical_a), &root);
  if (rest == NULL) rest = below_root(path, root_b, canonical_root(root_b, canonical_b), &root);
  if (rest == NULL) return -EACCES;

  int fd = open(root, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  char component[component_max + 1];
  for (;;) {
    const char *slash = strchr(rest, '/');
    size_t n = slash != NULL ? (size_t)(slash - rest) : strlen(rest);
    if (n == 0 || n > component_max) return close_failing(fd, EACCES);
    memcpy(component, rest, n);
    component[n] = '\0';
    if (strcmp(component, ".") == 0 || strcmp(component, "..") == 0) return close_failing(fd, EACCES);
    bool last = slash == NULL;
    int flags = last ? O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK
                     : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = openat(fd, component, flags);
    if (next < 0) return close_failing(fd, errno);
    close(fd);
    fd = next;
    if (last) break;
    rest = slash + 1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return close_failing(fd, errno);
  if (!S_ISREG(st.st_mode) || st.st_size < 0) return close_failing(fd, EACCES);
  return fd;
}

int managed_video_range(int fd, int64_t *offset, int64_t *length) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return -EACCES;
  int64_t size = (int64_t)st.st_size;
  if (*offset == -1 && *length == -1) {
    *offset = 0;
    *length = size;
  }
  /* Checked before the subtraction, which a negative offset would overflow. */
  if (*offset < 0 || *length < 1 || *offset > size || *length > size - *offset) return -EINVAL;
  return 0;
}

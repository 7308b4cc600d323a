#include "managed_video_path.h"

#include <errno.h>
#include <fcntl.h>
#include <stdbool.h>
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

int managed_video_open(const char *path, const char *root_a, const char *root_b) {
  const char *root = root_a;
  const char *rest = below(path, root_a);
  if (rest == NULL) {
    root = root_b;
    rest = below(path, root_b);
  }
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
  if (*offset == -1) {
    *offset = 0;
    *length = size;
  }
  if (*length < 1 || *offset > size || *length > size - *offset) return -EINVAL;
  return 0;
}

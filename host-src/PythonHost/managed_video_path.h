/* Opening a managed video file without following any symbolic link below its root: the path must
 * lie under the game root or the engine root, and is walked one component at a time, each opened
 * relative to the last with no-follow flags. Pure file system work; any thread. */
#ifndef OV_PYTHONHOST_MANAGED_VIDEO_PATH_H
#define OV_PYTHONHOST_MANAGED_VIDEO_PATH_H

#include <stddef.h>
#include <stdint.h>

#define MANAGED_VIDEO_PATH_MAX 4096u

/* Opens path (absolute) under root_a or, failing that, root_b (either may be null), each compared
 * in its canonical form (then as given, opened canonical: the roots may pass through a symbolic
 * link of the host's own layout); answers the
 * descriptor of the last component, read-only and non-blocking, or -errno: EACCES outside both
 * roots, for an empty, "." or ".." component or a component longer than 255 bytes, and for
 * anything but a regular file; otherwise the errno of the failed open. */
int managed_video_open(const char *path, const char *root_a, const char *root_b);

/* Resolves the range against the file of fd: offset -1 with length -1 is the whole file; 0 or
 * -EINVAL for a range outside the file (or of no bytes), -EACCES when fd is not a regular file. */
int managed_video_range(int fd, int64_t *offset, int64_t *length);

#endif

/*
 * Lets Python create, query and stop a host video player through an integer handle. Creation turns
 * a path and byte range into an open descriptor below the game or engine root, has the range
 * checked against that descriptor, and passes both to the host. The calls need an open gate and
 * the interpreter owner thread. Path and range problems are mostly raised as OSError, and player
 * failures as RuntimeError.
 */
#include "platform_functions.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "host_bridge_client.h"
#include "managed_video_path.h"

enum { game_root = 0, engine_root = 2 };

static bool video_owner(void) { return platform_gate() != NULL && host_bridge_is_main_thread(); }

static PyObject *refuse(PyObject *type, const char *text) {
  PyErr_SetString(type, text);
  return NULL;
}

/* The error number comes in as an argument and is stored last, since a close before this call may
   have changed errno. */
static PyObject *os_error(int error, PyObject *path) {
  errno = error;
  return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
}

/* Opens path below the game root or the engine root: a descriptor, or -errno. */
static int open_below_roots(const char *path) {
  /* The bridge's root texts last only until its next root query on this thread. */
  char game[MANAGED_VIDEO_PATH_MAX];
  const char *root = host_bridge_root_path(game_root);
  /* A game root too long for the buffer counts as absent, which still leaves the engine root to
     open from. */
  bool have_game = root != NULL && strlen(root) < sizeof game;
  if (have_game) strcpy(game, root);
  /* The engine root is queried only now, after the game root has been copied, and its text is used
     at once. */
  return managed_video_open(path, have_game ? game : NULL, host_bridge_root_path(engine_root));
}

PyObject *platform_video_create(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *path;
  long long offset, length;
  if (!PyArg_ParseTuple(args, "OLL:video_create", &path, &offset, &length)) return NULL;
  if (!video_owner()) return refuse(PyExc_RuntimeError, "Video playback requires the active interpreter owner");
  Py_ssize_t size;
  const char *utf8 = platform_utf8(path, &size);
  if (utf8 == NULL) return NULL;
  if (size < 1 || (size_t)size >= MANAGED_VIDEO_PATH_MAX || memchr(utf8, '\0', (size_t)size) != NULL)
    return refuse(PyExc_ValueError, "Invalid managed video path");
  /* The pair -1, -1 asks for the whole file. Otherwise the offset starts at 0 and the length at 1,
     so -1 with 500 gives EINVAL. */
  bool whole = offset == -1 && length == -1;
  if (utf8[0] != '/' || !(whole || (offset >= 0 && length >= 1))) return os_error(EINVAL, path);

  int fd = open_below_roots(utf8);
  if (fd < 0) return os_error(-fd, path);
  int64_t start = offset, count = length;
  /* Start and count are passed by address, so the host receives the values this check leaves in
     them. */
  int range = managed_video_range(fd, &start, &count);
  if (range != 0) {
    close(fd);
    return os_error(-range, path);
  }
  /* The host keeps a duplicate of the descriptor. */
  int64_t handle = host_bridge_video_create(fd, start, count);
  /* Closed whether or not the host accepted the source, so the descriptor does not outlive this
     call. */
  close(fd);
  if (handle == 0)
    return refuse(PyExc_RuntimeError, "The managed Android video player could not accept this source");
  return PyLong_FromLongLong(handle);
}

static bool video_handle(PyObject *object, int64_t *handle) {
  unsigned long long value = PyLong_AsUnsignedLongLong(object);
  /* The largest unsigned value is also the error mark, so only a pending exception makes it a
     failure. Negative numbers raise in the conversion. */
  if (value == (unsigned long long)-1 && PyErr_Occurred()) return false;
  *handle = (int64_t)value;
  return true;
}

PyObject *platform_video_state(PyObject *self, PyObject *object) {
  (void)self;
  int64_t handle;
  if (!video_handle(object, &handle)) return NULL;
  if (!video_owner()) return refuse(PyExc_RuntimeError, "Video status requires the active interpreter owner");
  int state = host_bridge_video_state(handle);
  /* Zero answers False and a positive state True; a negative state means failure and is raised
     with the host's error text, or a general one when that is empty. */
  if (state >= 0) return PyBool_FromLong(state != 0);
  const char *error = host_bridge_video_error(handle);
  return refuse(PyExc_RuntimeError, error != NULL && error[0] != '\0' ? error : "Android video playback failed");
}

PyObject *platform_video_stop(PyObject *self, PyObject *object) {
  (void)self;
  int64_t handle;
  if (!video_handle(object, &handle)) return NULL;
  if (!video_owner()) return refuse(PyExc_RuntimeError, "Video stop requires the active interpreter owner");
  /* The bridge's answer is not looked at: stopping returns None. */
  host_bridge_video_stop(handle);
  Py_RETURN_NONE;
}

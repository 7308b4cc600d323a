/*
 * Builds the dictionary that describes the session to the engine: its directories, display
 * density, device idiom and device names. The directories are settled first, each from a host
 * root, and a missing one raises RuntimeError before the dictionary exists. Root texts are
 * short-lived, so the order of the root queries matters throughout: a text is either copied or
 * used up before the next query.
 */
#include "platform_functions.h"

#include <limits.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/system_properties.h>

#include "host_bridge_client.h"

/* The root values are the numbers passed to host_bridge_root_path. The path limit includes the
   closing NUL. */
enum { context_path_max = 4096, game_root = 0, engine_root = 2, cache_root = 4, log_root = 5 };

static PyObject *refuse(const char *text) {
  PyErr_SetString(PyExc_RuntimeError, text);
  return NULL;
}

static bool present(const char *root) { return root != NULL && root[0] != '\0'; }

/* A real directory, not a symbolic link to one. */
static bool plain_directory(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

/* root + suffix into out; false when it would reach the path limit. */
static bool join(char out[context_path_max], const char *root, const char *suffix) {
  int n = snprintf(out, context_path_max, "%s%s", root, suffix);
  /* snprintf returns the length it wanted to write, so 4096 already means a lost byte and 4095 is
     the longest path accepted. */
  return n >= 0 && n < context_path_max;
}

/* The canonical form replaces the path where it resolves within the limit. */
static void canonicalise(char path[context_path_max]) {
  char resolved[PATH_MAX];
  /* A path that does not resolve stays as it was joined, so this step cannot fail the caller. */
  if (realpath(path, resolved) != NULL && strlen(resolved) < context_path_max) strcpy(path, resolved);
}

/* The first plain directory among the candidates, else the engine's own common directory. */
static bool find_common(char out[context_path_max], const char *game) {
  /* This query may overwrite the text of an earlier one, which is why game has to be the caller's
     copy. The cache text itself is used up in the loop, before the engine root is queried. */
  const char *cache = host_bridge_root_path(cache_root);
  const char *bases[] = {cache, game, game};
  const char *suffixes[] = {"/.ov-renpy-common", "/.ov-renpy-common", "/renpy/common"};
  for (int i = 0; i < 3; ++i) {
    if (!present(bases[i])) continue;
    /* A candidate that is too long ends the whole search with a failure; it does not move on to
       the next one. */
    if (!join(out, bases[i], suffixes[i])) return false;
    if (plain_directory(out)) return true;
  }
  const char *engine = host_bridge_root_path(engine_root);
  /* This last choice is joined without testing that the directory exists. */
  return present(engine) && join(out, engine, "/renpy/common");
}

static int set_text(PyObject *dict, const char *key, const char *text) {
#if PY_MAJOR_VERSION < 3
  /* Malformed UTF-8 becomes replacement characters here, while the Python 3 branch raises and so
     fails the whole context. */
  PyObject *value = PyUnicode_DecodeUTF8(text, (Py_ssize_t)strlen(text), "replace");
#else
  PyObject *value = PyUnicode_FromString(text);
#endif
  if (value == NULL) return -1;
  int status = PyDict_SetItemString(dict, key, value);
  Py_DECREF(value);
  return status;
}

/* Takes over the caller's reference, also on failure. A null value gives -1 with its exception
   kept, so a constructor call can be passed straight in as the argument. */
static int set_value(PyObject *dict, const char *key, PyObject *value) {
  if (value == NULL) return -1;
  int status = PyDict_SetItemString(dict, key, value);
  Py_DECREF(value);
  return status;
}

PyObject *platform_session_context(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  if (!host_bridge_is_main_thread()) return refuse("Android context requires the interpreter owner thread");
  /* The bridge's root texts last only until its next root query on this thread: keep a copy. */
  const char *root = host_bridge_root_path(game_root);
  char game[context_path_max], game_directory[context_path_max];
  if (!present(root) || !join(game_directory, root, "/game"))
    return refuse("The managed Android game root is unavailable");
  /* The join above fitted root plus "/game", so root alone is at most 4090 bytes and fits here
     with its NUL. */
  strcpy(game, root);
  /* Without a plain "game" directory below it, the root itself serves as the game directory. */
  if (!plain_directory(game_directory)) strcpy(game_directory, game);

  char common_directory[context_path_max];
  if (!find_common(common_directory, game)) return refuse("The exact Android common root is unavailable");
  canonicalise(game_directory);
  canonicalise(common_directory);

  /* Queried after the other roots, because this text is used without a copy when the dictionary is
     filled. */
  const char *logs = host_bridge_root_path(log_root);
  if (!present(logs)) return refuse("The managed Android log root is unavailable");

  /* Both start empty, and a property the device does not set is reported as an empty text. */
  char manufacturer[PROP_VALUE_MAX] = "", model[PROP_VALUE_MAX] = "";
  __system_property_get("ro.product.manufacturer", manufacturer);
  __system_property_get("ro.product.model", model);

  PyObject *context = PyDict_New();
  if (context == NULL) return NULL;
  /* The chain stops at the first failure with that exception pending; the partly filled dictionary
     is then dropped. */
  if (set_value(context, "dpi", PyFloat_FromDouble(host_bridge_display_dpi())) != 0 ||
      set_value(context, "device_idiom", PyLong_FromLong(host_bridge_device_idiom())) != 0 ||
      set_value(context, "features", PyTuple_New(0)) != 0 || set_text(context, "game_directory", game_directory) != 0 ||
      set_text(context, "common_directory", common_directory) != 0 || set_text(context, "log_directory", logs) != 0 ||
      set_text(context, "architecture", "x86_64") != 0 || set_text(context, "manufacturer", manufacturer) != 0 ||
      set_text(context, "model", model) != 0) {
    Py_DECREF(context);
    return NULL;
  }
  return context;
}

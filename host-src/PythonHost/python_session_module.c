/*
 * Builds the Python objects a session starts from: the search path, the argument list and a fresh
 * module holding the session globals. The builders return a new reference, or null with the Python
 * error still pending; only create_session_module turns that error into text. The search path list
 * is shared: the run hands it to prepare, and the same object then becomes a global of the module,
 * so a change made to it in place shows in both.
 */
#include <inttypes.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "python_session_internal.h"

#define SESSION_MODULE_FORMAT "_ov_renpy_session_%" PRIu64
#define PROGRAM_NAME "OrvaleRenPy"

static bool is_directory(const char *path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

/* Appends path as str; false with a Python error pending. */
static bool append_path(PyObject *list, const char *path) {
  PyObject *item = PyUnicode_DecodeFSDefault(path);
  bool ok = item != NULL && PyList_Append(list, item) == 0;
  Py_XDECREF(item);
  return ok;
}

/* game/<relative> when it is a directory. */
static bool append_game_directory(PyObject *list, const char *game, const char *relative) {
  char path[PATH_MAX];
  int written = snprintf(path, sizeof path, "%s/%s", game, relative);
  /* A missing directory or a path that does not fit counts as success and is skipped. False
     therefore still means that a Python error is pending. */
  if (written < 0 || (size_t)written >= sizeof path || !is_directory(path)) return true;
  return append_path(list, path);
}

/* The first match wins in a Python search path, so the host's directories stand before the game's.
   The host's entries are added without checking that they exist; the game's subdirectories are
   added only when present. */
PyObject *build_session_search_path(const OVRenPyPythonHost *host) {
  char *const *layout = python_host_process()->layout;
  PyObject *list = PyList_New(0);
  if (list == NULL) return NULL;
  char pythonlib[32], python[32], pythonlib_site[64], python_site[64];
  /* The version comes from the headers built against: with Python 3.9 the four names are
     lib/pythonlib3.9, lib/python3.9 and the site-packages directory below each. */
  snprintf(pythonlib, sizeof pythonlib, "lib/pythonlib%d.%d", PY_MAJOR_VERSION, PY_MINOR_VERSION);
  snprintf(python, sizeof python, "lib/python%d.%d", PY_MAJOR_VERSION, PY_MINOR_VERSION);
  snprintf(pythonlib_site, sizeof pythonlib_site, "%s/site-packages", pythonlib);
  snprintf(python_site, sizeof python_site, "%s/site-packages", python);
  const char *game = host->game_root;
  const char *extra = layout[LAYOUT_EXTRA_SEARCH_PATH];
  bool ok = append_path(list, layout[LAYOUT_ENGINE_LIBRARY_ROOT]) && append_path(list, layout[LAYOUT_STDLIB_DIR]) &&
            (extra == NULL || extra[0] == '\0' || append_path(list, extra)) &&
            append_path(list, layout[LAYOUT_HOST_RENPY_ROOT]) && append_game_directory(list, game, pythonlib) &&
            append_game_directory(list, game, pythonlib_site) && append_game_directory(list, game, python) &&
            append_game_directory(list, game, python_site) &&
            append_game_directory(list, game, "game/python-packages") && append_path(list, game) &&
            append_game_directory(list, game, "game");
  /* Also sets list to null, so a half-built path is released and the caller sees the failure. */
  if (!ok) Py_CLEAR(list);
  return list;
}

PyObject *build_session_argv(const OVRenPyPythonHost *host) {
  PyObject *list = PyList_New(0);
  if (list == NULL) return NULL;
  /* The first item takes the place of the program name, as in sys.argv. */
  const char *items[] = {PROGRAM_NAME, host->game_root, "run", "--savedir", host->save_root};
  for (size_t i = 0; i < sizeof items / sizeof items[0]; ++i) {
    if (!append_path(list, items[i])) {
      Py_DECREF(list);
      return NULL;
    }
  }
  return list;
}

/* Takes over the reference to value, even on failure. A null value is reported as a failure, so a
   constructor call can be passed directly. */
static bool set_global(PyObject *namespace, const char *name, PyObject *value) {
  bool ok = value != NULL && PyDict_SetItemString(namespace, name, value) == 0;
  Py_XDECREF(value);
  return ok;
}

static bool set_path_global(PyObject *namespace, const char *name, const char *path) {
  return set_global(namespace, name, PyUnicode_DecodeFSDefault(path));
}

static bool fill_globals(PyObject *namespace, const OVRenPyPythonHost *host, PyObject *search_path) {
  char *const *layout = python_host_process()->layout;
  char flags[16];
  snprintf(flags, sizeof flags, "%u", host->configuration_flags);
  Py_INCREF(search_path);
  /* PyEval_GetBuiltins returns a borrowed reference, so it must not go through set_global, which
     would release it. */
  return PyDict_SetItemString(namespace, "__builtins__", PyEval_GetBuiltins()) == 0 &&
         set_global(namespace, "__ov_configuration_flags__", PyUnicode_FromString(flags)) &&
         set_path_global(namespace, "__ov_game_root__", host->game_root) &&
         set_path_global(namespace, "__ov_save_root__", host->save_root) &&
         set_path_global(namespace, "__ov_writable_container_root__", layout[LAYOUT_WRITABLE_CONTAINER_ROOT]) &&
         set_path_global(namespace, "__ov_cache_root__", layout[LAYOUT_CACHE_ROOT]) &&
         set_path_global(namespace, "__ov_log_root__", layout[LAYOUT_LOG_ROOT]) &&
         set_path_global(namespace, "__ov_temporary_root__", layout[LAYOUT_TEMPORARY_ROOT]) &&
         set_path_global(namespace, "__ov_renpy_root__", layout[LAYOUT_HOST_RENPY_ROOT]) &&
         set_global(namespace, "__ov_expected_paths__", search_path);
}

PyObject *create_session_module(const OVRenPyPythonHost *host, PyObject *search_path, char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  char name[64];
  /* The number is used up even when creation fails, so a later module does not get the same name. */
  snprintf(name, sizeof name, SESSION_MODULE_FORMAT, ++process->session_counter);
  PyObject *modules = PyImport_GetModuleDict();
  PyObject *module = PyModule_New(name);
  bool registered = module != NULL && PyDict_SetItemString(modules, name, module) == 0;
  PyObject *namespace = registered ? PyModule_GetDict(module) : NULL;
  if (namespace != NULL && fill_globals(namespace, host, search_path)) return module;
  /* The error must be read before the module is unregistered, because a failed removal clears the
     pending error. */
  format_python_error(text, size);
  if (registered && PyDict_DelItemString(modules, name) != 0) PyErr_Clear();
  Py_XDECREF(module);
  return NULL;
}

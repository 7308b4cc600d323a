/* CPython 2 wants its header before the system ones. */
#include <Python.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "py27_session.h"

/* Follows symbolic links and treats a failed stat of any kind as absent. Files and directories
   both pass, which lets a zip archive such as renpy.zip onto the search path. */
static bool exists(const char *path) {
  struct stat info;
  return stat(path, &info) == 0;
}

static bool is_directory(const char *path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

/* PyList_Append takes its own reference, so the new str is released whether or not the append
   worked. On -1 a Python error is pending. */
static int append_text(PyObject *list, const char *text) {
  PyObject *item = PyString_FromString(text);
  int status = item != NULL ? PyList_Append(list, item) : -1;
  Py_XDECREF(item);
  return status;
}

/* Appends base/child when test accepts it; -1 only for a Python failure. */
static int append_below(PyObject *list, const char *base, const char *child, bool (*test)(const char *)) {
  char path[PATH_MAX];
  int length = snprintf(path, sizeof path, "%s/%s", base, child);
  /* snprintf returns the length the whole path needs, so a result of PATH_MAX or more means it was
     cut. Such a path is skipped like a missing one, and a truncated name is never tested or added. */
  if (length < 0 || (size_t)length >= sizeof path || !test(path)) return 0;
  return append_text(list, path);
}

/* Builds the session's sys.path list as a new reference, or null with a Python error pending.
   Order matters because an import takes the first match: the engine library and the standard
   library come before the game's folders, so a game's own copy of a standard module does not
   shadow the host's. */
static PyObject *search_path(const OVRenPyPythonHost *host) {
  char **layout = py27_host_process()->layout;
  const char *renpy = layout[PY27_LAYOUT_RENPY_ROOT];
  PyObject *list = PyList_New(0);
  if (list == NULL) return NULL;
  static const char *const game_entries[] = {"lib/pythonlib2.7", "lib/pythonlib2.7/site-packages", "lib/python2.7",
                                             "lib/python2.7/site-packages", "game/python-packages"};
  /* The layout roots are added without a test, while "module" and renpy.zip go in only if present.
     The && chain stops at the first Python failure, leaving its error pending. */
  bool ok = append_text(list, layout[PY27_LAYOUT_ENGINE_LIBRARY_ROOT]) == 0 &&
            append_text(list, layout[PY27_LAYOUT_STDLIB_DIR]) == 0 && append_below(list, renpy, "module", exists) == 0 &&
            append_text(list, renpy) == 0 && append_below(list, renpy, "renpy.zip", exists) == 0;
  for (size_t i = 0; ok && i < sizeof game_entries / sizeof game_entries[0]; ++i)
    ok = append_below(list, host->game_root, game_entries[i], is_directory) == 0;
  /* The game root follows its library folders, and its "game" folder comes last. */
  ok = ok && append_text(list, host->game_root) == 0 && append_below(list, host->game_root, "game", is_directory) == 0;
  if (!ok) Py_CLEAR(list);
  return list;
}

/* A list of the non-empty texts. */
static PyObject *root_list(const char *const *texts, size_t count) {
  PyObject *list = PyList_New(0);
  /* Null entries are expected, for example when there is no extra search path. A failed append
     clears the list to null, which also ends the loop. */
  for (size_t i = 0; list != NULL && i < count; ++i)
    if (texts[i] != NULL && texts[i][0] != '\0' && append_text(list, texts[i]) != 0) Py_CLEAR(list);
  return list;
}

PyObject *py27_prepare_arguments(const OVRenPyPythonHost *host) {
  Py27HostProcess *process = py27_host_process();
  char **layout = process->layout;
  /* The readable roots include each of the writable ones, so a root added to the second list
     belongs here too. */
  const char *readable[] = {layout[PY27_LAYOUT_ENGINE_ROOT],  layout[PY27_LAYOUT_SUBSTRATE_ROOT],
                            layout[PY27_LAYOUT_HOST_SUBSTRATE_ROOT], layout[PY27_LAYOUT_STDLIB_DIR],
                            layout[PY27_LAYOUT_EXTRA_SEARCH_PATH], layout[PY27_LAYOUT_RENPY_ROOT],
                            layout[PY27_LAYOUT_ENGINE_LIBRARY_ROOT], host->game_root, host->save_root,
                            host->cache_root, host->log_root, host->temporary_root};
  const char *writable[] = {host->save_root, host->cache_root, host->log_root, host->temporary_root};
  PyObject *path = search_path(host);
  PyObject *argv = path != NULL ? Py_BuildValue("[sssss]", PY27_HOST_PROGRAM_NAME, host->game_root, "run",
                                                "--savedir", host->save_root)
                                : NULL;
  PyObject *readable_list = argv != NULL ? root_list(readable, sizeof readable / sizeof readable[0]) : NULL;
  PyObject *writable_list = readable_list != NULL ? root_list(writable, sizeof writable / sizeof writable[0]) : NULL;
  /* Each object is built only if the one before it succeeded, so testing the last covers them all.
     Those that were never built are null, which Py_XDECREF accepts. */
  if (writable_list == NULL) {
    Py_XDECREF(path);
    Py_XDECREF(argv);
    Py_XDECREF(readable_list);
    return NULL;
  }
  /* "N" hands the reference over to the tuple, so nothing is released afterwards, and "s" turns a
     null pointer into None. The order is the positional signature of prepare. The last argument is
     bit 0 of the permission bits: 3 gives True, 2 gives False. */
  return Py_BuildValue("(NNssssssslssNNN)", path, argv, host->game_root, layout[PY27_LAYOUT_STDLIB_DIR],
                       host->cache_root, host->log_root, host->temporary_root, host->writable_container_root,
                       host->save_root, (long)process->device_idiom, process->preferred_locale, host->variant,
                       readable_list, writable_list, PyBool_FromLong((host->permission_bits & 1u) != 0));
}

/* Consumes value, even on failure. A null value passes its pending error on, so callers can nest
   the constructor call directly in the argument. */
static int set_global(PyObject *namespace, const char *name, PyObject *value) {
  if (value == NULL) return -1;
  int status = PyDict_SetItemString(namespace, name, value);
  Py_DECREF(value);
  return status;
}

PyObject *py27_create_session_module(const OVRenPyPythonHost *host, uint64_t number, PyObject *restart_state) {
  Py27HostProcess *process = py27_host_process();
  char name[64];
  char flags[16];
  snprintf(name, sizeof name, "_orvale_game_%llu", (unsigned long long)number);
  /* The flags go to the script as decimal text, so 5 becomes "5"; the largest 32-bit value has ten
     digits and fits. */
  snprintf(flags, sizeof flags, "%u", host->configuration_flags);
  PyObject *module = PyModule_New(name);
  if (module == NULL) return NULL;
  PyObject *namespace = PyModule_GetDict(module);
  PyObject *builtins = PyImport_AddModule("__builtin__");
  PyObject *restart = restart_state != NULL ? restart_state : Py_None;
  /* Evaluated code finds its builtins through this key. Without it CPython 2 gives the frame a
     minimal set, and names such as len or __import__ would fail. */
  bool ok = builtins != NULL && PyDict_SetItemString(namespace, "__builtins__", PyModule_GetDict(builtins)) == 0;
  ok = ok && PyDict_SetItemString(namespace, "__ov_control__", process->control_module) == 0;
  ok = ok && set_global(namespace, "__ov_configuration_flags__", PyString_FromString(flags)) == 0;
  ok = ok && set_global(namespace, "__ov_game_root__", PyString_FromString(host->game_root)) == 0;
  ok = ok && set_global(namespace, "__ov_save_root__", PyString_FromString(host->save_root)) == 0;
  ok = ok && set_global(namespace, "__ov_log_root__", PyString_FromString(host->log_root)) == 0;
  ok = ok && set_global(namespace, "__ov_temporary_root__", PyString_FromString(host->temporary_root)) == 0;
  ok = ok && set_global(namespace, "__ov_exact_release__", PyString_FromString(host->engine_release)) == 0;
  ok = ok && set_global(namespace, "__ov_native_module_set_id__", PyString_FromString(host->module_set_id)) == 0;
  ok = ok && set_global(namespace, "__ov_substrate_root__",
                        PyString_FromString(process->layout[PY27_LAYOUT_SUBSTRATE_ROOT])) == 0;
  ok = ok && set_global(namespace, "__ov_renpy_root__", PyString_FromString(process->layout[PY27_LAYOUT_RENPY_ROOT])) == 0;
  ok = ok && PyDict_SetItemString(namespace, "__ov_restart_session__", restart) == 0;
  if (!ok) {
    Py_DECREF(module);
    return NULL;
  }
  /* sys.modules takes its own reference, and the caller receives a separate one to release. */
  if (PyDict_SetItemString(PyImport_GetModuleDict(), name, module) != 0) Py_CLEAR(module);
  return module;
}

/* CPython 2 wants its header before the system ones. */
#include <Python.h>

#include <stdlib.h>
#include <string.h>

#include "adapter_files.h"
#include "layout_paths.h"
#include "ov_renpy/runtime_codes.h"
#include "py27_host_state.h"
#include "thread_token.h"

#define HOST_ABI "cp27"
#define INTERPRETER_VERSION_PREFIX "2.7.18"
/* The runtime's status 3 doubles as "the interpreter could not be started or re-verified". */
#define STATUS_START_FAILED OV_RENPY_STATUS_MEDIA_VERSION

static bool non_empty(const char *text) { return text != NULL && text[0] != '\0'; }

static bool passes_directory_test(const char *path) {
  char *resolved = py27_directory_realpath(path);
  /* The path is freed at once; the return only asks whether the pointer was null. */
  free(resolved);
  return resolved != NULL;
}

static bool configuration_valid(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host) {
  /* The size is checked before other fields of host are read, since a shorter record may not
     contain them. */
  if (params == NULL || host == NULL || host->size < OV_PYTHON_HOST_PARAMS_MIN_SIZE) return false;
  const char *roots[] = {params->game_root,  params->save_root,      params->renpy_root,
                         params->writable_container_root, params->cache_root, params->log_root,
                         params->temporary_root, params->substrate_root, params->engine_library_root,
                         host->substrate_root, host->stdlib_dir, host->renpy_root};
  for (size_t i = 0; i < sizeof roots / sizeof roots[0]; ++i)
    if (!passes_directory_test(roots[i])) return false;
  /* platform_tag and preferred_locale may be empty but not null, because they are later passed to
     strdup and strcmp. The extra search path is optional and is not tested here. */
  return non_empty(host->engine_release) && non_empty(host->module_set_id) && host->abi_tag != NULL &&
         strcmp(host->abi_tag, HOST_ABI) == 0 && host->platform_tag != NULL && host->preferred_locale != NULL;
}

/* Null and empty both mean that there is no extra path, so capture_layout and layout_unchanged see
   the same null for either. */
static const char *extra_path(const OVRenPyPythonHostParamsV1 *host) {
  return non_empty(host->extra_search_path) ? host->extra_search_path : NULL;
}

static void free_layout(char **layout) {
  for (size_t i = 0; i < PY27_LAYOUT_COUNT; ++i) {
    free(layout[i]);
    /* Nulling the slot lets a later capture or a second call run without freeing the same string
       twice. */
    layout[i] = NULL;
  }
}

/* Stores the resolved form of each root and checks how they nest: the interpreter's directories
   inside params->substrate_root, and the host's renpy_root inside params->renpy_root. It replaces
   what an earlier failed start left behind, and empties all the layout slots again on failure. */
static bool capture_layout(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host) {
  Py27HostProcess *process = py27_host_process();
  char **layout = process->layout;
  free_layout(layout);
  const char *sources[PY27_LAYOUT_COUNT] = {
      [PY27_LAYOUT_SUBSTRATE_ROOT] = params->substrate_root,
      [PY27_LAYOUT_HOST_SUBSTRATE_ROOT] = host->substrate_root,
      [PY27_LAYOUT_STDLIB_DIR] = host->stdlib_dir,
      [PY27_LAYOUT_EXTRA_SEARCH_PATH] = extra_path(host),
      [PY27_LAYOUT_ENGINE_LIBRARY_ROOT] = params->engine_library_root,
      [PY27_LAYOUT_ENGINE_ROOT] = params->renpy_root,
      [PY27_LAYOUT_RENPY_ROOT] = host->renpy_root,
  };
  bool ok = true;
  for (size_t i = 0; i < PY27_LAYOUT_COUNT; ++i) {
    /* Only the extra search path may be absent. A null in another slot fails in
       py27_directory_realpath. */
    if (sources[i] == NULL && i == PY27_LAYOUT_EXTRA_SEARCH_PATH) continue;
    layout[i] = py27_directory_realpath(sources[i]);
    ok = ok && layout[i] != NULL;
  }
  const char *root7 = layout[PY27_LAYOUT_SUBSTRATE_ROOT];
  /* The loop's result is tested first, so the comparisons run only when the required slots are
     filled. Links are already resolved: with a root of /a/py, a stdlib link inside it that points
     to /b/lib is judged as /b/lib and refused. */
  ok = ok && path_lies_within(layout[PY27_LAYOUT_HOST_SUBSTRATE_ROOT], root7) &&
       path_lies_within(layout[PY27_LAYOUT_STDLIB_DIR], root7) &&
       (layout[PY27_LAYOUT_EXTRA_SEARCH_PATH] == NULL || path_lies_within(layout[PY27_LAYOUT_EXTRA_SEARCH_PATH], root7)) &&
       path_lies_within(layout[PY27_LAYOUT_RENPY_ROOT], layout[PY27_LAYOUT_ENGINE_ROOT]);
  free(process->platform_tag);
  free(process->preferred_locale);
  process->platform_tag = strdup(host->platform_tag);
  process->preferred_locale = strdup(host->preferred_locale);
  ok = ok && process->platform_tag != NULL && process->preferred_locale != NULL;
  if (!ok) {
    free_layout(layout);
    py27_set_error("could not retain Python 2 runtime layout");
  }
  return ok;
}

static bool load_sources(const char *adapter_root) {
  Py27HostProcess *process = py27_host_process();
  /* A set control_source marks the sources as loaded. A start that is tried again reuses them and
     does not look at its adapter_root. */
  if (process->control_source != NULL) return true;
  AdapterSources sources = {0};
  char text[PY27_HOST_PROCESS_ERROR_CAPACITY];
  if (!read_adapter_sources(adapter_root, "OVRenPyPythonLifecyclePy27.py", &sources, text, sizeof text)) {
    py27_set_error("%s", text);
    return false;
  }
  /* The process takes over the three buffers, so they are not freed here. */
  process->control_source = sources.control;
  process->optional_source = sources.optional;
  process->compat_source = sources.compat;
  return true;
}

/* After Py_InitializeEx: sys.argv, the version, the control module and the engine cache. */
static bool finish_start(const OVRenPyPythonHostParamsV1 *host) {
  Py27HostProcess *process = py27_host_process();
  char text[PY27_HOST_PROCESS_ERROR_CAPACITY];
  char *argv[] = {PY27_HOST_PROGRAM_NAME};
  /* The last 0 keeps CPython from putting the script's directory at the front of sys.path. */
  PySys_SetArgvEx(1, argv, 0);
  if (PyErr_Occurred()) {
    py27_python_error_text(text, sizeof text);
    py27_set_error("%s", text);
    return false;
  }
  /* Py_GetVersion goes on with build details after the number, so only the prefix is compared: a
     text starting with 2.7.18 passes, one starting with 2.7.17 does not. */
  if (strncmp(Py_GetVersion(), INTERPRETER_VERSION_PREFIX, strlen(INTERPRETER_VERSION_PREFIX)) != 0) {
    py27_set_error("initialized CPython differs from the substrate descriptor");
    return false;
  }
  if (!py27_create_control_module(text, sizeof text)) {
    py27_set_error("%s", text);
    return false;
  }
  if (!py27_record_process_state()) {
    py27_python_error_text(text, sizeof text);
    py27_set_error("%s", text);
    return false;
  }
  char **layout = process->layout;
  /* The cache starts empty because it holds parked graphs only; the graph just created is the
     current one. Its key uses the resolved roots from the layout, so the bind_engine call that
     follows in the same create finds an equal key and does not rebind. */
  process->engine_cache = PyDict_New();
  process->current_key =
      process->engine_cache != NULL
          ? py27_engine_key(layout[PY27_LAYOUT_ENGINE_ROOT], layout[PY27_LAYOUT_ENGINE_LIBRARY_ROOT],
                            layout[PY27_LAYOUT_RENPY_ROOT], host->engine_release, host->module_set_id)
          : NULL;
  if (process->current_key == NULL) {
    py27_python_error_text(text, sizeof text);
    py27_set_error("%s", text);
    return false;
  }
  return true;
}

/* Loads the sources and the layout, registers the native modules, starts CPython and finishes the
   setup. A failure before the interpreter runs leaves started and poisoned false, so another
   create may try again. */
static bool start_interpreter(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host) {
  Py27HostProcess *process = py27_host_process();
  if (!load_sources(host->adapter_root) || !capture_layout(params, host)) return false;
  process->device_idiom = host->device_idiom;
  /* The thread of this first create becomes the owner; later creates and releases must come from
     it. */
  process->owner_thread = ov_thread_token();
  /* The modules must be registered before Py_InitializeEx, because CPython takes additions to its
     built-in module table only before it starts. */
  if (host->register_modules == NULL || host->register_modules() != 0) {
    py27_set_error("could not register the selected Python 2 native-module set");
    return false;
  }
  /* Py_InitializeEx reads these flags, so they come first. They shut out PYTHON* variables, the
     site module and the user's site directory, stop the writing of bytecode files, and at level 2
     drop asserts and docstrings. */
  Py_IgnoreEnvironmentFlag = 1;
  Py_NoSiteFlag = 1;
  Py_NoUserSiteDirectory = 1;
  Py_DontWriteBytecodeFlag = 1;
  Py_OptimizeFlag = 2;
  /* CPython 2 keeps both pointers for the life of the process. */
  static char program_name[] = PY27_HOST_PROGRAM_NAME;
  Py_SetProgramName(program_name);
  /* A rebind in bind_engine frees only the three engine slots, so the string that CPython keeps
     from this slot stays valid. */
  Py_SetPythonHome(process->layout[PY27_LAYOUT_HOST_SUBSTRATE_ROOT]);
  /* The 0 leaves the process's signal handlers as they are. */
  Py_InitializeEx(0);
  if (!Py_IsInitialized()) {
    py27_set_error("CPython 2.7 initialization failed");
    return false;
  }
  if (!finish_start(host)) {
    /* The interpreter runs: a retry would register the modules again and could drive it from a
     * thread without a thread state. */
    process->poisoned = true;
    return false;
  }
  process->register_modules = host->register_modules;
  /* Set last, so started also means that the control module, the restore callable and the engine
     key exist. */
  process->started = true;
  return true;
}

/* Compares what a running interpreter cannot change: its thread, its directories, tags, device
   idiom and module registration. The engine roots, engine_release and module_set_id are left out
   because bind_engine can switch those. */
static bool layout_unchanged(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host) {
  Py27HostProcess *process = py27_host_process();
  char **layout = process->layout;
  return py27_on_owner_thread() && layout_path_matches(params->substrate_root, layout[PY27_LAYOUT_SUBSTRATE_ROOT]) &&
         layout_path_matches(host->substrate_root, layout[PY27_LAYOUT_HOST_SUBSTRATE_ROOT]) &&
         layout_path_matches(host->stdlib_dir, layout[PY27_LAYOUT_STDLIB_DIR]) &&
         layout_path_matches(extra_path(host), layout[PY27_LAYOUT_EXTRA_SEARCH_PATH]) &&
         strcmp(host->platform_tag, process->platform_tag) == 0 &&
         strcmp(host->preferred_locale, process->preferred_locale) == 0 &&
         host->device_idiom == process->device_idiom && host->register_modules == process->register_modules;
}

/* Null becomes an empty string, so a null result can only mean that memory ran out. */
static char *copy_text(const char *text) { return strdup(text != NULL ? text : ""); }

/* Copies each text, so the session does not depend on the caller's parameter records after the
   create. */
static OVRenPyPythonHost *new_session_host(const OVRenPyRuntimeCreateParamsV1 *params,
                                           const OVRenPyPythonHostParamsV1 *host_params) {
  OVRenPyPythonHost *host = calloc(1, sizeof *host);
  if (host == NULL) return NULL;
  host->configuration_flags = params->configuration_flags;
  host->permission_bits = params->platform_permissions;
  host->game_root = copy_text(params->game_root);
  host->save_root = copy_text(params->save_root);
  host->engine_release = copy_text(host_params->engine_release);
  host->module_set_id = copy_text(host_params->module_set_id);
  host->writable_container_root = copy_text(params->writable_container_root);
  host->cache_root = copy_text(params->cache_root);
  host->log_root = copy_text(params->log_root);
  host->temporary_root = copy_text(params->temporary_root);
  host->variant = copy_text(non_empty(host_params->variant) ? host_params->variant : PY27_HOST_DEFAULT_VARIANT);
  char *texts[] = {host->game_root,  host->save_root, host->engine_release, host->module_set_id,
                   host->writable_container_root, host->cache_root, host->log_root, host->temporary_root,
                   host->variant};
  /* calloc zeroed the record, so py27_free_host can release one in which only some copies
     succeeded. */
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    if (texts[i] == NULL) {
      py27_free_host(host);
      return NULL;
    }
  }
  host->state = PY27_HOST_IDLE;
  return host;
}

/* Steps 6 to 8 of a create: the engine roots of this session and the graph they name. */
static int bind_engine(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host) {
  Py27HostProcess *process = py27_host_process();
  char *engine_root = py27_directory_realpath(params->renpy_root);
  char *library_root = py27_directory_realpath(params->engine_library_root);
  char *renpy_root = py27_directory_realpath(host->renpy_root);
  int status = OV_RENPY_STATUS_OK;
  /* Wrong roots are refused before Python is touched, so this failure does not poison the process. */
  if (engine_root == NULL || library_root == NULL || renpy_root == NULL || !path_lies_within(renpy_root, engine_root)) {
    py27_set_error("Python 2 exact engine root topology is invalid");
    status = OV_RENPY_STATUS_INVALID;
  } else {
    PyObject *key = py27_engine_key(engine_root, library_root, renpy_root, host->engine_release, host->module_set_id);
    /* The comparison gives 1 for equal, 0 for different and -1 for an error, and a key that could
       not be built also counts as -1. Only 0 leads to a rebind. */
    int same = key != NULL ? PyObject_RichCompareBool(key, process->current_key, Py_EQ) : -1;
    if (same < 0) {
      char text[PY27_HOST_PROCESS_ERROR_CAPACITY];
      py27_python_error_text(text, sizeof text);
      py27_set_error("%s", text);
      process->poisoned = true;
      status = OV_RENPY_STATUS_FAILURE;
    } else if (!same && !py27_rebind_engine_graph(key)) {
      /* A failed rebind may have suspended the old graph without a new one in its place, so no
         later create may use this interpreter. The message is the one py27_rebind_engine_graph
         stored. */
      process->poisoned = true;
      status = OV_RENPY_STATUS_WRONG_STATE;
    }
    Py_XDECREF(key);
  }
  if (status == OV_RENPY_STATUS_OK) {
    /* On success the layout takes over the three resolved paths, even when the key was equal; on
       failure they are freed here and the old ones stay. */
    char **layout = process->layout;
    free(layout[PY27_LAYOUT_ENGINE_ROOT]);
    free(layout[PY27_LAYOUT_ENGINE_LIBRARY_ROOT]);
    free(layout[PY27_LAYOUT_RENPY_ROOT]);
    layout[PY27_LAYOUT_ENGINE_ROOT] = engine_root;
    layout[PY27_LAYOUT_ENGINE_LIBRARY_ROOT] = library_root;
    layout[PY27_LAYOUT_RENPY_ROOT] = renpy_root;
  } else {
    free(engine_root);
    free(library_root);
    free(renpy_root);
  }
  return status;
}

/* Checks the configuration, starts the interpreter or verifies the running one, binds the engine
   graph and then builds the session record. One session at a time may hold the process, and *out
   stays null unless the result is OK. */
int create_python_host(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host_params,
                       OVRenPyPythonHost **out) {
  if (out == NULL) return OV_RENPY_STATUS_INVALID;
  *out = NULL;
  Py27HostProcess *process = py27_host_process();
  if (!configuration_valid(params, host_params)) {
    py27_set_error("invalid Python 2 host configuration");
    return OV_RENPY_STATUS_INVALID;
  }
  /* A poisoned process is refused for good, while a claimed one is free again after
     release_python_host. */
  if (process->poisoned || (process->started && process->claimed)) {
    py27_set_error("Python 2 runtime is already claimed or poisoned");
    return OV_RENPY_STATUS_WRONG_STATE;
  }
  if (!process->started) {
    if (!start_interpreter(params, host_params)) return STATUS_START_FAILED;
  } else if (!layout_unchanged(params, host_params)) {
    py27_set_error("Python 2 substrate layout or owner thread changed");
    return STATUS_START_FAILED;
  }
  if (!py27_on_owner_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (process->claimed || process->poisoned) {
    py27_set_error("Python 2 runtime is already claimed or poisoned");
    return OV_RENPY_STATUS_WRONG_STATE;
  }
  int status = bind_engine(params, host_params);
  if (status != OV_RENPY_STATUS_OK) return status;
  OVRenPyPythonHost *host = new_session_host(params, host_params);
  if (host == NULL) return OV_RENPY_STATUS_FAILURE;
  /* Claimed only after the last step that can fail, so a failed create leaves nothing to release.
     The engine it bound stays current, and a retry with the same key needs no rebind. */
  process->claimed = true;
  /* A later failure must never report this earlier one. */
  process->error[0] = '\0';
  *out = host;
  return OV_RENPY_STATUS_OK;
}

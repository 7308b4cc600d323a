/*
 * Brings up the one CPython interpreter of the process, or hands it on to the next session, and
 * returns a session host for it. create_python_host checks the arguments, then takes the
 * first_start path until an interpreter is running and the reuse_interpreter path afterwards. Both
 * paths work on the shared PythonHostProcess, whose layout array holds the resolved directories. A
 * session claims the process, so a second create is refused while the claim stands. Failures that
 * may leave the interpreter half changed poison the process, while plain argument or routing
 * errors leave it open to another attempt.
 */
#include <stdlib.h>
#include <string.h>

#include "ov_renpy/runtime_codes.h"
#include "python_host_owner.h"
#include "python_host_state.h"

/* Keeps bits 0, 1 and 3 to 8 of the caller's flags; bit 2 and everything above bit 8 are dropped.
   For example 0x1FF becomes 0x1FB and 0x204 becomes 0. */
#define CONFIGURATION_FLAGS_SEEN_BY_PYTHON 0x1FBu
/* The runtime's status 3 doubles as "the interpreter could not be started". */
#define STATUS_INTERPRETER_START_FAILED OV_RENPY_STATUS_MEDIA_VERSION

static bool non_empty(const char *text) { return text != NULL && text[0] != '\0'; }

/* Null and empty both mean that no path was given, so later code has to test for null only. */
static const char *optional_path(const char *path) { return non_empty(path) ? path : NULL; }

/* Each size is compared before the later fields are read, because a caller with a smaller struct
   would not have those fields. A refusal here carries no error text, only the status. */
static bool arguments_valid(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host) {
  if (params == NULL || params->size < OV_RENPY_CREATE_PARAMS_VARIANT_SIZE ||
      params->version != OV_RENPY_RUNTIME_ABI_VERSION)
    return false;
  const char *roots[] = {params->game_root,      params->save_root, params->renpy_root,
                         params->substrate_root, params->engine_library_root, params->writable_container_root,
                         params->cache_root,     params->log_root,  params->temporary_root};
  for (size_t i = 0; i < sizeof roots / sizeof roots[0]; ++i)
    if (roots[i] == NULL) return false;
  /* platform_tag and preferred_locale may be empty but not null, since they go straight to strdup
     and strcmp. */
  return host != NULL && host->size >= OV_PYTHON_HOST_PARAMS_MIN_SIZE && host->substrate_root != NULL &&
         host->stdlib_dir != NULL && host->renpy_root != NULL && non_empty(host->engine_release) &&
         non_empty(host->abi_tag) && non_empty(host->module_set_id) && host->platform_tag != NULL &&
         host->preferred_locale != NULL && host->register_modules != NULL;
}

/* The sources of the engine and session entries in layout order, one per resolved entry. */
typedef struct LayoutSources {
  const char *path[LAYOUT_COUNT];
} LayoutSources;

/* The pointers are borrowed from the two parameter structs and must not outlive the create call.
   Designated initializers tie each source to its layout index, so the order of the lines does not
   matter. */
static LayoutSources layout_sources(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host) {
  LayoutSources sources = {{
      [LAYOUT_RENPY_ROOT] = params->renpy_root,
      [LAYOUT_SUBSTRATE_ROOT] = params->substrate_root,
      [LAYOUT_ENGINE_LIBRARY_ROOT] = params->engine_library_root,
      [LAYOUT_HOST_SUBSTRATE_ROOT] = host->substrate_root,
      [LAYOUT_STDLIB_DIR] = host->stdlib_dir,
      [LAYOUT_EXTRA_SEARCH_PATH] = optional_path(host->extra_search_path),
      [LAYOUT_HOST_RENPY_ROOT] = host->renpy_root,
      [LAYOUT_GAME_ROOT] = params->game_root,
      [LAYOUT_WRITABLE_CONTAINER_ROOT] = params->writable_container_root,
      [LAYOUT_SAVE_ROOT] = params->save_root,
      [LAYOUT_CACHE_ROOT] = params->cache_root,
      [LAYOUT_LOG_ROOT] = params->log_root,
      [LAYOUT_TEMPORARY_ROOT] = params->temporary_root,
  }};
  return sources;
}

/* The two engine roots are passed apart from the layout because a rebind checks a scratch layout
   whose substrate entry is null and takes that root from the process instead. */
static bool topology_holds(char *const *layout, const char *renpy_root, const char *substrate_root) {
  return session_roots_contained(layout[LAYOUT_WRITABLE_CONTAINER_ROOT], layout[LAYOUT_GAME_ROOT],
                                 layout[LAYOUT_SAVE_ROOT], layout[LAYOUT_CACHE_ROOT], layout[LAYOUT_LOG_ROOT],
                                 layout[LAYOUT_TEMPORARY_ROOT], renpy_root, substrate_root);
}

/* First start's layout: all thirteen resolved and checked, or false with the last text. */
static bool resolve_initial_layout(const LayoutSources *sources, char **layout, const char **text) {
  bool resolved = true;
  /* The loop goes on after a failure, which is why the text is that of the last failing entry.
     Entries that did resolve stay in layout, and the caller has to free them even when the result
     is false. */
  for (size_t i = 0; i < LAYOUT_COUNT; ++i) {
    /* The extra search path is the one optional entry; its slot stays null. */
    if (i == LAYOUT_EXTRA_SEARCH_PATH && sources->path[i] == NULL) continue;
    layout[i] = resolve_layout_directory(sources->path[i], text);
    resolved = resolved && layout[i] != NULL;
  }
  if (!resolved) return false;
  const char *substrate = layout[LAYOUT_SUBSTRATE_ROOT];
  /* The host's directories must lie inside the matching runtime roots. With the substrate at
     /a/sub, a stdlib_dir of /a/sub/lib passes and /a/other does not. */
  bool contained = path_lies_within(layout[LAYOUT_HOST_SUBSTRATE_ROOT], substrate) &&
                   path_lies_within(layout[LAYOUT_STDLIB_DIR], substrate) &&
                   (layout[LAYOUT_EXTRA_SEARCH_PATH] == NULL ||
                    path_lies_within(layout[LAYOUT_EXTRA_SEARCH_PATH], substrate)) &&
                   path_lies_within(layout[LAYOUT_HOST_RENPY_ROOT], layout[LAYOUT_RENPY_ROOT]) &&
                   topology_holds(layout, layout[LAYOUT_RENPY_ROOT], substrate);
  if (!contained) *text = "runtime resource routing escapes its selected container";
  return contained;
}

/* The entries a later session may move; the rest of the layout is fixed for the process. */
static const size_t rebound_entries[] = {
    LAYOUT_RENPY_ROOT,   LAYOUT_ENGINE_LIBRARY_ROOT,     LAYOUT_HOST_RENPY_ROOT, LAYOUT_GAME_ROOT,
    LAYOUT_WRITABLE_CONTAINER_ROOT, LAYOUT_SAVE_ROOT,    LAYOUT_CACHE_ROOT,      LAYOUT_LOG_ROOT,
    LAYOUT_TEMPORARY_ROOT,
};
/* Nine of the thirteen entries. The four left out are the substrate root, the host substrate root,
   the standard library and the extra search path, which substrate_layout_unchanged compares
   instead. */
#define REBOUND_COUNT (sizeof rebound_entries / sizeof rebound_entries[0])

/* All or nothing: the new directories are resolved and checked in a scratch layout, and the
   process layout is touched only once every check has passed. */
static bool rebind_session_roots(const LayoutSources *sources) {
  PythonHostProcess *process = python_host_process();
  /* Zeroed so that free_layout can run over slots that were never filled. */
  char *fresh[LAYOUT_COUNT] = {0};
  const char *ignored = NULL;
  bool ok = true;
  for (size_t i = 0; i < REBOUND_COUNT; ++i) {
    size_t entry = rebound_entries[i];
    fresh[entry] = resolve_layout_directory(sources->path[entry], &ignored);
    ok = ok && fresh[entry] != NULL;
  }
  /* The short-circuit keeps null entries away from the path checks when a directory failed to
     resolve. */
  ok = ok && path_lies_within(fresh[LAYOUT_HOST_RENPY_ROOT], fresh[LAYOUT_RENPY_ROOT]) &&
       topology_holds(fresh, fresh[LAYOUT_RENPY_ROOT], process->layout[LAYOUT_SUBSTRATE_ROOT]);
  if (ok) {
    for (size_t i = 0; i < REBOUND_COUNT; ++i) {
      size_t entry = rebound_entries[i];
      free(process->layout[entry]);
      process->layout[entry] = fresh[entry];
      /* Ownership has moved to the process; without this reset the free_layout below would release
         the directory still in use. */
      fresh[entry] = NULL;
    }
  }
  free_layout(fresh);
  return ok;
}

/* Compares what was settled at the first start and is not set again for a later session. The
   register_modules pointer belongs here because it is called once, before CPython is initialized,
   so a different function would have no effect. */
static bool substrate_layout_unchanged(const OVRenPyRuntimeCreateParamsV1 *params,
                                       const OVRenPyPythonHostParamsV1 *host) {
  PythonHostProcess *process = python_host_process();
  char *const *layout = process->layout;
  return layout_path_matches(params->substrate_root, layout[LAYOUT_SUBSTRATE_ROOT]) &&
         layout_path_matches(host->substrate_root, layout[LAYOUT_HOST_SUBSTRATE_ROOT]) &&
         layout_path_matches(host->stdlib_dir, layout[LAYOUT_STDLIB_DIR]) &&
         layout_path_matches(optional_path(host->extra_search_path), layout[LAYOUT_EXTRA_SEARCH_PATH]) &&
         strcmp(host->platform_tag, process->platform_tag) == 0 &&
         strcmp(host->preferred_locale, process->preferred_locale) == 0 &&
         host->device_idiom == process->device_idiom && host->register_modules == process->register_modules;
}

static bool engine_roots_unchanged(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host) {
  char *const *layout = python_host_process()->layout;
  return layout_path_matches(params->renpy_root, layout[LAYOUT_RENPY_ROOT]) &&
         layout_path_matches(params->engine_library_root, layout[LAYOUT_ENGINE_LIBRARY_ROOT]) &&
         layout_path_matches(host->renpy_root, layout[LAYOUT_HOST_RENPY_ROOT]);
}

/* Checks run from the cheapest to undo to the hardest: owner thread, fixed layout, session roots,
   then the engine. A wrong thread, another substrate or bad roots are refused without poisoning,
   so a corrected call can still succeed. */
static int reuse_interpreter(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host) {
  PythonHostProcess *process = python_host_process();
  if (!python_host_on_owner_thread()) {
    /* Only an owner that has ended can be replaced; while it runs, it may still be in the engine. */
    char text[PYTHON_HOST_PROCESS_ERROR_CAPACITY] = "";
    if (!python_host_owner_ended()) {
      python_host_set_error("the next CPython host was requested from a different owner thread");
      return OV_RENPY_STATUS_WRONG_STATE;
    }
    if (!python_host_take_over(text, sizeof text)) {
      python_host_set_error("the new owner thread could not take the interpreter over: %s", text);
      /* The take-over can fail after the new thread state is already attached, so the process is
         given up rather than retried. */
      python_host_poison();
      return OV_RENPY_STATUS_FAILURE;
    }
  }
  if (!substrate_layout_unchanged(params, host)) {
    python_host_set_error("the next CPython host requested a different substrate layout");
    return OV_RENPY_STATUS_WRONG_STATE;
  }
  /* Must be read before the rebind, which overwrites the very entries compared here; afterwards a
     moved engine root would look unchanged. */
  bool same_engine_roots = engine_roots_unchanged(params, host);
  LayoutSources sources = layout_sources(params, host);
  if (!rebind_session_roots(&sources)) {
    python_host_set_error("session root rebind failed: %s", "session resource routing escapes its selected container");
    return OV_RENPY_STATUS_INVALID;
  }
  char text[PYTHON_HOST_PROCESS_ERROR_CAPACITY];
  PyObject *key = build_engine_key(host->engine_release, host->module_set_id);
  /* The comparison gives 1 for equal, 0 for different and -1 for a raised exception. A key that
     could not be built is folded into -1, so both failures share one branch. */
  int same_key = key != NULL ? PyObject_RichCompareBool(key, process->current_key, Py_EQ) : -1;
  if (same_key < 0) {
    format_python_error(text, sizeof text);
    python_host_set_error("could not resolve the exact engine controller key: %s", text);
    Py_XDECREF(key);
    python_host_poison();
    return OV_RENPY_STATUS_FAILURE;
  }
  int status = OV_RENPY_STATUS_OK;
  /* Either change is enough. The same release and module set under a moved root gives an equal key
     but still needs the engine graph rebound. */
  if (!same_engine_roots || !same_key) {
    /* The buffer is uninitialized until here, and the fallback message below depends on finding it
       empty. */
    text[0] = '\0';
    if (!rebind_engine_graph(key, text, sizeof text)) {
      python_host_set_error("exact engine rebind failed: %s",
                            text[0] != '\0' ? text : "the prior engine did not become dormant");
      /* The session roots have already been replaced at this point, so the old engine no longer
         fits the stored layout. */
      python_host_poison();
      status = OV_RENPY_STATUS_WRONG_STATE;
    }
  }
  Py_DECREF(key);
  return status;
}

/* Invalid roots only empty the layout and allow another try; every failure after that poisons the
   process. The calling thread becomes the interpreter's owner. */
static int first_start(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host) {
  PythonHostProcess *process = python_host_process();
  free_layout(process->layout);
  LayoutSources sources = layout_sources(params, host);
  const char *layout_text = NULL;
  if (!resolve_initial_layout(&sources, process->layout, &layout_text)) {
    free_layout(process->layout);
    python_host_set_error("initial session roots are invalid: %s",
                          layout_text != NULL ? layout_text : "invalid exact engine or writable topology");
    return OV_RENPY_STATUS_INVALID;
  }
  free(process->platform_tag);
  free(process->preferred_locale);
  process->platform_tag = strdup(host->platform_tag);
  process->preferred_locale = strdup(host->preferred_locale);
  process->device_idiom = host->device_idiom;
  if (process->platform_tag == NULL || process->preferred_locale == NULL) {
    python_host_set_error("could not retain the process Python layout");
    python_host_poison();
    return OV_RENPY_STATUS_FAILURE;
  }
  /* start_interpreter reads the layout and register_modules from the process, so both have to be
     stored before it is called. */
  process->owner_thread = ov_thread_token();
  process->register_modules = host->register_modules;
  char text[PYTHON_HOST_PROCESS_ERROR_CAPACITY] = "";
  if (!start_interpreter(host->adapter_root, text, sizeof text)) {
    python_host_set_error("interpreter initialization failed: %s", text[0] != '\0' ? text : "unknown error");
    python_host_poison();
    return STATUS_INTERPRETER_START_FAILED;
  }
  process->engine_cache = PyDict_New();
  /* Without a cache dictionary no key is built, so the single null test below covers both
     allocations. */
  process->current_key = process->engine_cache != NULL ? build_engine_key(host->engine_release, host->module_set_id)
                                                       : NULL;
  if (process->current_key == NULL) {
    if (PyErr_Occurred())
      format_python_error(text, sizeof text);
    else
      python_host_format(text, sizeof text, "Python object allocation failed");
    python_host_set_error("could not initialize exact engine controller cache: %s", text);
    python_host_poison();
    return OV_RENPY_STATUS_FAILURE;
  }
  /* Runs on the owner thread while it holds the interpreter lock, which it has since
     initialization. */
  python_host_watch_owner();
  /* Set last, because it is what sends later creates to reuse_interpreter, and that path needs the
     key and the owner watch in place. */
  process->started = true;
  return OV_RENPY_STATUS_OK;
}

/* Null becomes an empty string, so a null result can only mean that memory ran out. */
static char *copy_text(const char *text) { return strdup(text != NULL ? text : ""); }

/* Copies the resolved roots from the process layout, not the caller's spelling of them. The host
   owns its copies because a later rebind frees the layout's strings. */
static OVRenPyPythonHost *new_session_host(const OVRenPyRuntimeCreateParamsV1 *params,
                                           const OVRenPyPythonHostParamsV1 *host_params) {
  char *const *layout = python_host_process()->layout;
  OVRenPyPythonHost *host = calloc(1, sizeof *host);
  if (host == NULL) return NULL;
  host->game_root = copy_text(layout[LAYOUT_GAME_ROOT]);
  host->save_root = copy_text(layout[LAYOUT_SAVE_ROOT]);
  host->engine_release = copy_text(host_params->engine_release);
  host->module_set_id = copy_text(host_params->module_set_id);
  host->abi_tag = copy_text(host_params->abi_tag);
  host->variant = copy_text(non_empty(host_params->variant) ? host_params->variant : PYTHON_HOST_DEFAULT_VARIANT);
  host->configuration_flags = params->configuration_flags & CONFIGURATION_FLAGS_SEEN_BY_PYTHON;
  host->state = PYTHON_HOST_IDLE;
  /* All copies are attempted first and tested together; calloc and strdup leave null in any field
     that has no text. */
  if (host->game_root == NULL || host->save_root == NULL || host->engine_release == NULL ||
      host->module_set_id == NULL || host->abi_tag == NULL || host->variant == NULL) {
    python_host_free(host);
    return NULL;
  }
  return host;
}

/* At most one session host holds the claim. The output is nulled before any other check, so a
   failed call with a valid out pointer leaves no stale host behind. */
int create_python_host(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host_params,
                       OVRenPyPythonHost **out) {
  if (out == NULL) return OV_RENPY_STATUS_INVALID;
  *out = NULL;
  if (!arguments_valid(params, host_params)) return OV_RENPY_STATUS_INVALID;
  PythonHostProcess *process = python_host_process();
  if (process->poisoned) {
    /* An earlier, more exact error is kept; the general text is used only when none was recorded. */
    if (process->error[0] == '\0')
      python_host_set_error("the persistent CPython process was poisoned by incomplete prior-session cleanup");
    return OV_RENPY_STATUS_WRONG_STATE;
  }
  if (process->claimed) {
    /* A state of -1 in the message means that the process is claimed but has no current host. */
    python_host_set_error("the previous CPython session host is still claimed (state=%d)",
                          process->current_host != NULL ? (int)process->current_host->state : -1);
    return OV_RENPY_STATUS_WRONG_STATE;
  }
  int status = process->started ? reuse_interpreter(params, host_params) : first_start(params, host_params);
  if (status != OV_RENPY_STATUS_OK) return status;
  OVRenPyPythonHost *host = new_session_host(params, host_params);
  /* The interpreter is already running and nothing is claimed yet, so the next create can still go
     through reuse_interpreter. */
  if (host == NULL) return OV_RENPY_STATUS_FAILURE;
  process->claimed = true;
  process->current_host = host;
  /* Drops the text of an earlier refused attempt, so that it is not taken for an error of this
     session. */
  python_host_clear_error();
  *out = host;
  return OV_RENPY_STATUS_OK;
}

/* The CPython host's process-wide state and the session host object, shared by the host's files
 * and the session run.
 *
 * Threads: plain static storage, touched only on the owner thread (the engine's main thread that
 * started the interpreter); no lock. Every entry point checks the owner thread before it touches
 * the interpreter. The thread holds the interpreter lock for the life of the process. */
#ifndef OV_PYTHONHOST_PYTHON_HOST_STATE_H
#define OV_PYTHONHOST_PYTHON_HOST_STATE_H

#include <Python.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "bounded_format.h"
#include "layout_paths.h"
#include "python_host.h"
#include "python_text_code.h"
#include "thread_token.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PYTHON_HOST_ERROR_CAPACITY 16384u
#define PYTHON_HOST_PROCESS_ERROR_CAPACITY 1024u
#define PYTHON_HOST_DEFAULT_VARIANT "large pc"
#define PYTHON_HOST_CONTROL_MODULE_NAME "_ov_renpy_host"
#define PYTHON_HOST_CALLABLE_COUNT 7

enum { PYTHON_HOST_IDLE = 0, PYTHON_HOST_RUNNING = 1, PYTHON_HOST_FAILED = 2 };

struct OVRenPyPythonHost {
  uint32_t state;
  char *game_root;
  char *save_root;
  char *engine_release;
  char *module_set_id;
  char *abi_tag;
  char *variant;
  uint32_t configuration_flags; /* the create params' flags without bit value 4 */
  char error[PYTHON_HOST_ERROR_CAPACITY];
};

/* The thirteen process layout directories, in their resolution order. */
enum {
  LAYOUT_RENPY_ROOT,
  LAYOUT_SUBSTRATE_ROOT,
  LAYOUT_ENGINE_LIBRARY_ROOT,
  LAYOUT_HOST_SUBSTRATE_ROOT,
  LAYOUT_STDLIB_DIR,
  LAYOUT_EXTRA_SEARCH_PATH,
  LAYOUT_HOST_RENPY_ROOT,
  LAYOUT_GAME_ROOT,
  LAYOUT_WRITABLE_CONTAINER_ROOT,
  LAYOUT_SAVE_ROOT,
  LAYOUT_CACHE_ROOT,
  LAYOUT_LOG_ROOT,
  LAYOUT_TEMPORARY_ROOT,
  LAYOUT_COUNT
};

/* The callables bound from the control module, in this order. */
enum {
  CALLABLE_PREPARE,
  CALLABLE_SUSPEND_ENGINE_GRAPH,
  CALLABLE_RESUME_ENGINE_GRAPH,
  CALLABLE_BEGIN_REAL_SESSION,
  CALLABLE_CLEANUP,
  CALLABLE_FRESH_RELAUNCH,
  CALLABLE_FRESH_RELAUNCH_SHOULD_CONTINUE
};

typedef struct PythonHostProcess {
  bool started;
  bool poisoned;
  bool claimed;
  OVRenPyPythonHost *current_host;
  uint64_t session_counter;
  uint64_t owner_thread; /* ov_thread_token of the thread that started the interpreter */
  char *platform_tag;
  char *preferred_locale;
  uint32_t device_idiom;
  int (*register_modules)(void);
  char *layout[LAYOUT_COUNT]; /* canonical paths; null where absent */
  PyObject *control_module;
  PyObject *callables[PYTHON_HOST_CALLABLE_COUNT];
  PyObject *selected_capabilities; /* the importer's triple once a bootstrap took it, for later ones */
  PyObject *module_namespaces;     /* the standard modules' namespaces as the first session found them */
  PyObject *engine_cache;          /* dict: engine controller key -> parked control module */
  PyObject *current_key;
  uint64_t *thread_baseline;
  size_t thread_baseline_count;
  bool thread_baseline_taken;
  char **environment_snapshot; /* owned by the session run */
  size_t environment_snapshot_count;
  bool environment_snapshot_active;
  char *control_source;
  char *optional_source;
  char *compat_source;
  char error[PYTHON_HOST_PROCESS_ERROR_CAPACITY];
} PythonHostProcess;

PythonHostProcess *python_host_process(void);
/* Frees a session host object and its strings. */
void python_host_free(OVRenPyPythonHost *host);

/* The process error text, formatted and cut to fit. */
void python_host_set_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void python_host_clear_error(void);
/* Marks the process unusable for every later session. */
void python_host_poison(void);
bool python_host_on_owner_thread(void);

/* The pending Python exception as one line of text (always cleared afterwards). */
void format_python_error(char *buffer, size_t size);
/* A lifecycle call's result: true for exactly an empty tuple; otherwise the failure text (the
 * Python error for a null result, the result's str, or default_text). The result is consumed. */
bool consume_empty_lifecycle_result(PyObject *result, const char *default_text, char *buffer, size_t size);

/* Layout directories (python_host_layout.c). */
/* A canonical directory path, or null with text set: absolute, exists, a directory, not "/". */
char *resolve_layout_directory(const char *path, const char **text);
/* The topology rule over the session roots against the Ren'Py and substrate roots. */
bool session_roots_contained(const char *writable_container, const char *game, const char *save, const char *cache,
                             const char *log, const char *temporary, const char *renpy_root,
                             const char *substrate_root);
void free_layout(char **layout);

/* Adapter sources (python_host_adapters.c): reads the six files once and joins the three sources. */
bool load_adapter_sources(const char *adapter_root, char *text, size_t size);

/* The interpreter (python_host_interpreter.c): first start only. */
bool start_interpreter(const char *adapter_root, char *text, size_t size);

/* Control modules (python_host_control_module.c). */
bool create_control_module(char *text, size_t size);
/* Binds the seven callables of module; on failure nothing stays bound. */
bool bind_control_callables(PyObject *module, char *text, size_t size);
void release_control_callables(void);
/* Keeps the importer's capabilities and the standard modules' recorded namespaces of module for later
 * bootstraps and hands kept ones to it. */
void capture_selected_capabilities(PyObject *module);
void hand_selected_capabilities(PyObject *module);

/* The engine controller key of the current layout (python_host_rebind.c). */
PyObject *build_engine_key(const char *engine_release, const char *module_set_id);
bool rebind_engine_graph(PyObject *new_key, char *text, size_t size);

/* Thread states (python_host_threads.c). */
bool take_thread_baseline(char *text, size_t size);
bool audit_thread_states(char *text, size_t size);

#ifdef __cplusplus
}
#endif

#endif

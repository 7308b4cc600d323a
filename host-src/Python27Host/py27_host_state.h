/* The CPython 2.7 host's process-wide state and the session host object, shared by its files.
 *
 * Threads: plain static storage, touched only on the owner thread (the engine's main thread that
 * first started the interpreter, which holds the interpreter lock for the life of the process);
 * no lock. Every entry point checks the owner thread before it touches the interpreter. */
#ifndef OV_PYTHON27HOST_PY27_HOST_STATE_H
#define OV_PYTHON27HOST_PY27_HOST_STATE_H

#include <Python.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "python_host.h"
#include "python_session.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PY27_HOST_ERROR_CAPACITY 16384u
#define PY27_HOST_PROCESS_ERROR_CAPACITY 1024u
#define PY27_HOST_CONTROL_MODULE_NAME "_orvale_py27_host"
#define PY27_HOST_PROGRAM_NAME "OrvaleRenPyCP27"
#define PY27_HOST_DEFAULT_VARIANT "large pc"

enum { PY27_HOST_IDLE = 0, PY27_HOST_RUNNING = 1, PY27_HOST_FAILED = 2 };

struct OVRenPyPythonHost {
  int32_t state;
  uint32_t configuration_flags;
  uint32_t permission_bits;
  char *game_root;
  char *save_root;
  char *engine_release;
  char *module_set_id;
  char *writable_container_root;
  char *cache_root;
  char *log_root;
  char *temporary_root;
  char *variant;
  char error[PY27_HOST_ERROR_CAPACITY];
};

/* The callables bound from the control module, in the order a missing one is looked for. */
enum {
  PY27_PREPARE,
  PY27_SUSPEND_ENGINE_GRAPH,
  PY27_RESUME_ENGINE_GRAPH,
  PY27_ARM_SESSION,
  PY27_CLEANUP,
  PY27_UTTER_RESTART,
  PY27_RESTART_SHOULD_CONTINUE,
  PY27_CALLABLE_COUNT
};

/* The process layout: realpaths; the last three are replaced by every session. */
enum {
  PY27_LAYOUT_SUBSTRATE_ROOT,      /* root 7 */
  PY27_LAYOUT_HOST_SUBSTRATE_ROOT,
  PY27_LAYOUT_STDLIB_DIR,
  PY27_LAYOUT_EXTRA_SEARCH_PATH,   /* null when none */
  PY27_LAYOUT_ENGINE_LIBRARY_ROOT, /* root 8 */
  PY27_LAYOUT_ENGINE_ROOT,         /* root 2 */
  PY27_LAYOUT_RENPY_ROOT,
  PY27_LAYOUT_COUNT
};

typedef struct Py27HostProcess {
  bool started;
  bool claimed;
  bool poisoned;
  uint64_t owner_thread;
  uint64_t session_counter;
  char *layout[PY27_LAYOUT_COUNT];
  char *platform_tag;
  char *preferred_locale;
  uint32_t device_idiom;
  int (*register_modules)(void);
  char *control_source;
  char *optional_source;
  char *compat_source;
  PyObject *control_module;
  PyObject *callables[PY27_CALLABLE_COUNT];
  PyObject *engine_cache; /* dict: engine controller key -> parked control module */
  PyObject *current_key;  /* tuple of five str */
  PyObject *restore_process_state; /* the host's own restore(), run after every cleanup */
  char error[PY27_HOST_PROCESS_ERROR_CAPACITY];
} Py27HostProcess;

Py27HostProcess *py27_host_process(void);
void py27_set_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
bool py27_on_owner_thread(void);
void py27_free_host(OVRenPyPythonHost *host);

/* "%s%s%s" of the pending exception's type text, ": " and its value text; clears the error. */
void py27_python_error_text(char *buffer, size_t size);
/* A realpath of a path that passes the directory test (non-null, absolute, an existing
 * directory), or null. */
char *py27_directory_realpath(const char *path);
/* A lifecycle answer: true for exactly an empty tuple (consumed); else its text, or fallback. */
bool py27_empty_tuple_result(PyObject *result, const char *fallback, char *buffer, size_t size);

/* The control module (py27_host_control.c). */
bool py27_create_control_module(char *text, size_t size);
void py27_release_callables(void);
/* The key of the given engine roots and identity; null with a Python error pending. */
PyObject *py27_engine_key(const char *engine_root, const char *engine_library_root, const char *renpy_root,
                          const char *engine_release, const char *module_set_id);
/* Swaps the live engine graph for the one of new_key; false with the process error text set. */
bool py27_rebind_engine_graph(PyObject *new_key);
/* Records the process-wide state the sessions must not carry over; false with a Python error. */
bool py27_record_process_state(void);

#ifdef __cplusplus
}
#endif

#endif

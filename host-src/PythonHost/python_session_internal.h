/* The parts of one Python session run, shared by the python_session_*.c files.
 *
 * Threads: the host's owner thread only, with the interpreter lock held; the process environment
 * and the host state are touched without a lock (see python_host_state.h). */
#ifndef OV_PYTHONHOST_PYTHON_SESSION_INTERNAL_H
#define OV_PYTHONHOST_PYTHON_SESSION_INTERNAL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include "python_host_state.h"
#include "python_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each part of cleanup and the restoration texts have room for this much. */
#define PYTHON_SESSION_PART_TEXT_CAPACITY 1024u

/* Appends to a NUL-terminated text of capacity bytes; true when the addition was cut. */
bool session_text_append(char *text, size_t capacity, const char *format, ...) __attribute__((format(printf, 3, 4)));

/* Artifacts (python_session_artifacts.c): what traceback.txt and log.txt looked like when the run
 * began, so that only what the run wrote is quoted. */
typedef struct ArtifactState {
  bool existed;
  bool regular;
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;
  struct timespec changed;
} ArtifactState;

typedef struct ArtifactBaseline {
  int directory;    /* the log root, or -1 */
  int error_number; /* why directory is -1 */
  ArtifactState traceback;
  ArtifactState log;
} ArtifactBaseline;

void take_artifact_baseline(const char *log_root, ArtifactBaseline *baseline);
/* Appends the excerpts to text (PYTHON_HOST_ERROR_CAPACITY bytes); the artifact flags. */
uint32_t capture_artifacts(const ArtifactBaseline *baseline, char *text);
void close_artifact_baseline(ArtifactBaseline *baseline);
/* Escapes bytes onto the end of text; true when cut. */
bool append_escaped_excerpt(char *text, size_t capacity, const unsigned char *bytes, size_t count);

/* Process environment (python_session_environment.c). The snapshot lives in the process state. */
bool take_environment_snapshot(char *text, size_t size);
void drop_environment_snapshot(void);
/* The session variables; on failure the environment is put back from the snapshot. */
bool install_session_environment(const OVRenPyPythonHost *host, char *text, size_t size);
/* Puts the process environment back from the snapshot (which stays). */
bool replace_environment(char *text, size_t size);
/* Makes os.environ mirror the process environment, changing only what differs. */
bool synchronize_os_environ(char *text, size_t size);
/* Puts the environment back, drops the snapshot and synchronizes os.environ. */
bool restore_environment(char *text, size_t size);

/* The session module (python_session_module.c). */
/* The search path handed to prepare (a new list), or null with a Python error pending. */
PyObject *build_session_search_path(const OVRenPyPythonHost *host);
PyObject *build_session_argv(const OVRenPyPythonHost *host);
/* A new registered module _ov_renpy_session_<n> with the session globals, or null with the
 * Python error text in text (the module is unregistered again). */
PyObject *create_session_module(const OVRenPyPythonHost *host, PyObject *search_path, char *text, size_t size);

/* The engine's run (python_session_outcome.c). */
typedef struct SessionRelaunch {
  bool requested;
  bool first_frame;
} SessionRelaunch;

/* Executes the launch script in the module and records how the engine ended. */
void run_launch_script(OVRenPyPythonHost *host, PyObject *module, OVRenPyPythonSessionResultV1 *result,
                       SessionRelaunch *relaunch);

/* Cleanup (python_session_cleanup.c): cleanup(True), the thread-state audit and the environment;
 * false with the first failure's text. */
bool cleanup_session(char *text, size_t size);

#ifdef __cplusplus
}
#endif

#endif

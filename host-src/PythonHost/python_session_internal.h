/* The parts of one Python session run, shared by the python_session_*.c files.
 *
 * Threads: the host's owner thread only, with the interpreter lock held; the process environment
 * and the host state are touched without a lock (see python_host_state.h). */
#ifndef OV_PYTHONHOST_PYTHON_SESSION_INTERNAL_H
#define OV_PYTHONHOST_PYTHON_SESSION_INTERNAL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "python_host_state.h"
#include "python_session.h"
#include "python_session_artifacts.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each part of cleanup and the restoration texts have room for this much. */
#define PYTHON_SESSION_PART_TEXT_CAPACITY 1024u

OV_STATIC_ASSERT(PYTHON_HOST_ERROR_CAPACITY == PYTHON_SESSION_DIAGNOSTIC_CAPACITY,
                 "the artifact excerpts fill the host's diagnostic");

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

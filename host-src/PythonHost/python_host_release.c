#include <stdlib.h>

#include "ov_renpy/runtime_codes.h"
#include "python_host_state.h"

void python_host_free(OVRenPyPythonHost *host) {
  if (host == NULL) return;
  free(host->game_root);
  free(host->save_root);
  free(host->engine_release);
  free(host->module_set_id);
  free(host->abi_tag);
  free(host->variant);
  free(host);
}

int release_python_host(OVRenPyPythonHost *host) {
  if (host == NULL) return OV_RENPY_STATUS_INVALID;
  PythonHostProcess *process = python_host_process();
  if (!process->started || !python_host_on_owner_thread() || !process->claimed || process->current_host != host ||
      host->state == PYTHON_HOST_RUNNING)
    return OV_RENPY_STATUS_WRONG_STATE;
  process->claimed = false;
  process->current_host = NULL;
  python_host_free(host);
  return OV_RENPY_STATUS_OK;
}

const char *python_host_error(const OVRenPyPythonHost *host) {
  if (host != NULL) return host->error;
  const char *process_text = python_host_process()->error;
  return process_text[0] != '\0' ? process_text : "Ren'Py Python host is null";
}

#if PY_VERSION_HEX >= 0x03090000
/* CPython's own signal-arrival hook (exported by libpython 3.9 to 3.12, not in the public headers):
 * marks signals pending and sets the evaluation breaker whatever thread calls it. Only atomic
 * stores, made to be safe inside a signal handler. */
PyAPI_FUNC(void) _PyEval_SignalReceived(PyInterpreterState *interp);
#endif

/* From 3.9 to 3.12 a pending call added off the interpreter's main thread does not set the
 * evaluation breaker, so it waits until the main thread next stops for other reasons (a drain, a
 * GIL hand-over). Reporting a signal does set it: the main thread then checks its signals, finds
 * none tripped (so no Python-level handler runs, whatever the game installed), and runs the
 * pending calls at the same stop. 2.7's Py_AddPendingCall zeroes the tick counter itself, which
 * has the same effect. */
int post_pending_call(int (*function)(void *), void *argument) {
  if (function == NULL || !Py_IsInitialized()) return -1;
  int status = Py_AddPendingCall(function, argument);
#if PY_VERSION_HEX >= 0x03090000
  if (status == 0) _PyEval_SignalReceived(PyInterpreterState_Main());
#endif
  return status;
}

#include <stdlib.h>

#include "ov_renpy/runtime_codes.h"
#include "python_host_owner.h"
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

/* A pending call is taken between two bytecodes once the owner's evaluation breaker is set; from
 * 3.9 to 3.12 Py_AddPendingCall sets it only when called on the owner itself
 * (python_host_interrupt_owner does it for every other caller). 2.7's Py_AddPendingCall zeroes the
 * tick counter, which has the same effect from any thread. */
int post_pending_call(int (*function)(void *), void *argument) {
  if (function == NULL || !Py_IsInitialized()) return -1;
  int status = Py_AddPendingCall(function, argument);
  if (status == 0) python_host_interrupt_owner();
  return status;
}

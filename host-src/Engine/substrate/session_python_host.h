/* The runner's records for the embedded CPython host: the host parameters of one session and the
 * registration of the built-in modules before the interpreter starts. Engine main thread. */
#ifndef OV_SUBSTRATE_SESSION_PYTHON_HOST_H
#define OV_SUBSTRATE_SESSION_PYTHON_HOST_H

#include <limits.h>

#include "python_host.h"
#include "runtime_object.h"

/* The parameters and the storage their derived path points into; lives on the runner's stack
 * for the host creation. */
typedef struct SessionPythonHostParams {
  OVRenPyPythonHostParamsV1 params;
  char extra_search_path[PATH_MAX];
} SessionPythonHostParams;

/* Fills every field from the runtime, its claimed module set and the host bridge. */
void session_python_host_params(RenPyRuntime *rt, SessionPythonHostParams *out);

/* The registration callback: the control module, the platform module, then the claimed set's
 * module table. 0, or -1 as soon as one of the first two fails, else the table's answer. */
int session_register_modules(void);

#endif

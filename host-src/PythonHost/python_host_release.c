#include <stddef.h>

#include "ov_renpy/runtime_codes.h"
#include "python_host.h"

/* No interpreter is ever started by this build yet, so no host can be outstanding. */
int release_python_host(OVRenPyPythonHost *host) {
  return host == NULL ? OV_RENPY_STATUS_INVALID : OV_RENPY_STATUS_WRONG_STATE;
}

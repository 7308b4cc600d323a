/* The embedded CPython host's session host object, as the runtime sees it: the runner creates one
 * per session and releases it; the runtime's free releases one that is still recorded. */
#ifndef OV_PYTHONHOST_PYTHON_HOST_H
#define OV_PYTHONHOST_PYTHON_HOST_H

typedef struct OVRenPyPythonHost OVRenPyPythonHost;

/* Runtime status: 1 for a null host; 4 when the interpreter was never started, the caller does not
 * own it, or the host is not the claimed current one or still running; 0 released and freed. */
int release_python_host(OVRenPyPythonHost *host);

#endif

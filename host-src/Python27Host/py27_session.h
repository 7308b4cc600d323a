/* The parts of one Python 2.7 session attempt, shared by py27_session_*.c.
 * Threads: the host's owner thread only, with the interpreter lock held. */
#ifndef OV_PYTHON27HOST_PY27_SESSION_H
#define OV_PYTHON27HOST_PY27_SESSION_H

#include "py27_host_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The fifteen positional arguments of prepare, or null with a Python error pending. */
PyObject *py27_prepare_arguments(const OVRenPyPythonHost *host);
/* A new module _orvale_game_<number>, registered in sys.modules, with the session globals; null
 * with a Python error pending. restart_state may be null (None). */
PyObject *py27_create_session_module(const OVRenPyPythonHost *host, uint64_t number, PyObject *restart_state);

#ifdef __cplusplus
}
#endif

#endif

/* One game session inside the process's CPython host: the session environment, the control
 * module's prepare, a fresh session module, begin_real_session, the launch script (which runs the
 * engine's bootstrap), the outcome, cleanup and fresh relaunches.
 *
 * Threads: owner thread of the host only (the engine's main thread), inside the session runner's
 * task, with the interpreter lock held. The process environment is changed without a lock. */
#ifndef OV_PYTHONHOST_PYTHON_SESSION_H
#define OV_PYTHONHOST_PYTHON_SESSION_H

#include <stdint.h>

#include "ov_renpy/layout_assert.h"
#include "python_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Session stages: where a run failed first (the runner prints them by label). */
enum {
  PYTHON_SESSION_STAGE_NONE = 0,
  PYTHON_SESSION_STAGE_PREPARE = 1,
  PYTHON_SESSION_STAGE_SESSION_MODULE = 2,
  PYTHON_SESSION_STAGE_BOOTSTRAP = 3,
  PYTHON_SESSION_STAGE_SYSTEM_EXIT = 4,
  PYTHON_SESSION_STAGE_CLEANUP = 5
};

/* Artifact capture results, OR-ed over a run. */
enum {
  PYTHON_SESSION_ARTIFACT_TRACEBACK = 1u,  /* traceback.txt captured */
  PYTHON_SESSION_ARTIFACT_LOG = 2u,        /* log.txt captured */
  PYTHON_SESSION_ARTIFACT_TRUNCATED = 4u,  /* an excerpt is a tail, or the text was cut */
  PYTHON_SESSION_ARTIFACT_REFUSED = 8u,    /* a symbolic link or not a regular file */
  PYTHON_SESSION_ARTIFACT_UNCHANGED = 16u, /* untouched since the run began; not captured */
  PYTHON_SESSION_ARTIFACT_UNAVAILABLE = 32u /* log root unavailable, or a read failed */
};

/* Written by the caller (size, everything else zero) and filled by run_python_session, which
 * zeroes every field after size at the start of each run. */
typedef struct OVRenPyPythonSessionResultV1 {
  uint32_t size;               /* set by the caller: 28; at least 28 */
  int32_t exit_code;           /* the SystemExit code when one was caught, else 0 */
  uint32_t system_exit_caught; /* 1 after a SystemExit or a declined fresh relaunch */
  uint32_t completed;          /* 1 when the final cleanup fully succeeded */
  uint32_t primary_stage;      /* stage of the first failure, 0 for none */
  uint32_t secondary_stage;    /* 5 when cleanup failed after a primary failure */
  uint32_t artifact_flags;     /* PYTHON_SESSION_ARTIFACT_* */
} OVRenPyPythonSessionResultV1;
#define OV_PYTHON_SESSION_RESULT_MIN_SIZE 28u
OV_ASSERT_SIZE(OVRenPyPythonSessionResultV1, 28);
OV_ASSERT_OFFSET(OVRenPyPythonSessionResultV1, exit_code, 4);
OV_ASSERT_OFFSET(OVRenPyPythonSessionResultV1, artifact_flags, 24);

/* Runtime status: 1 for a null host or record, or a record smaller than 28 bytes; 4 when the
 * interpreter was never started, the caller is not the owner thread, the host is not the claimed
 * current one or not idle; 6 when the run failed (python_host_error(host) tells why); 0 when the
 * launch script returned, the engine raised SystemExit (any code; a non-zero one is primary stage
 * 4), or a fresh relaunch was declined. */
int run_python_session(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result);

#ifdef __cplusplus
}
#endif

#endif

/* How a finished Python session run turns into the runner's status and failure text. Pure: no
 * runtime, no interpreter; the runner hands in what the run and the host reported. */
#ifndef OV_SUBSTRATE_SESSION_OUTCOME_H
#define OV_SUBSTRATE_SESSION_OUTCOME_H

#include <stddef.h>
#include <stdint.h>

#include "python_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The label of a session stage as the runner prints it ("unknown" outside 0 to 5). */
const char *session_stage_label(uint32_t stage);

/* The status of a run that answered run_status with the filled result, the host's error text
 * being host_error (null or empty: none). 0 only for a completed run that ended in SystemExit(0);
 * then text is left empty. Otherwise text receives the failure text, cut to size. */
int session_outcome(int run_status, const OVRenPyPythonSessionResultV1 *result, const char *host_error, char *text,
                    size_t size);

#ifdef __cplusplus
}
#endif

#endif

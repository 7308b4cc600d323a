/*
 * Turns the result of a finished session run into one status and, for a failure, one line of text.
 * A run that failed or did not complete is handled first; a completed run succeeds only with a
 * caught SystemExit of code 0, and any other ending is reported as an unclean return.
 */
#include "session_outcome.h"

#include <stdbool.h>
#include <stdio.h>

#include "ov_renpy/runtime_codes.h"

/* Indexed by the stage number, so the order matters and a new stage needs its label at the
   matching place. */
static const char *const stage_labels[] = {"none", "prepare", "session_module", "bootstrap", "system_exit", "cleanup"};

const char *session_stage_label(uint32_t stage) {
  return stage < sizeof stage_labels / sizeof stage_labels[0] ? stage_labels[stage] : "unknown";
}

static bool has_text(const char *text) { return text != NULL && text[0] != '\0'; }

static const char *or_unknown(const char *host_error) {
  return has_text(host_error) ? host_error : "unknown Python error";
}

static bool has_diagnostics(const OVRenPyPythonSessionResultV1 *result) {
  return result->primary_stage != 0 || result->secondary_stage != 0 || result->artifact_flags != 0;
}

static int failed_run(int run_status, const OVRenPyPythonSessionResultV1 *r, const char *host_error, char *text,
                      size_t size) {
  /* The long form is used only when there is a stage or flag to show. Without them, status -3 and
     no host error give "Ren'Py execution failed (-3): unknown Python error". */
  if (has_diagnostics(r))
    snprintf(text, size,
             "Ren'Py execution failed (status=%d, primary_stage=%s, secondary_stage=%s, artifact_flags=0x%x): %s",
             run_status, session_stage_label(r->primary_stage), session_stage_label(r->secondary_stage),
             r->artifact_flags, or_unknown(host_error));
  else
    snprintf(text, size, "Ren'Py execution failed (%d): %s", run_status, or_unknown(host_error));
  /* A run can answer OK without having completed; its status is replaced so that the failure is
     not returned as success. */
  return run_status != OV_RENPY_STATUS_OK ? run_status : OV_RENPY_STATUS_FAILURE;
}

/* A run that completed but did not end in SystemExit(0). */
static int unclean_return(const OVRenPyPythonSessionResultV1 *r, const char *host_error, char *text, size_t size) {
  /* A host error alone also selects the long form, because the short one has no room for it. */
  if (has_diagnostics(r) || has_text(host_error))
    snprintf(text, size,
             "Ren'Py returned without a clean zero SystemExit (caught=%u, code=%d, primary_stage=%s, "
             "secondary_stage=%s, artifact_flags=0x%x): %s",
             r->system_exit_caught, r->exit_code, session_stage_label(r->primary_stage),
             session_stage_label(r->secondary_stage), r->artifact_flags, or_unknown(host_error));
  else
    snprintf(text, size, "Ren'Py returned without a clean zero SystemExit (caught=%u, code=%d)", r->system_exit_caught,
             r->exit_code);
  return OV_RENPY_STATUS_FAILURE;
}

int session_outcome(int run_status, const OVRenPyPythonSessionResultV1 *result, const char *host_error, char *text,
                    size_t size) {
  /* With size 0 nothing is written to text, here or by snprintf. */
  if (size > 0) text[0] = '\0';
  if (run_status != OV_RENPY_STATUS_OK || result->completed == 0)
    return failed_run(run_status, result, host_error, text, size);
  /* The exit code alone is not enough: a code of 0 without a caught SystemExit is still an unclean
     return. */
  if (result->system_exit_caught == 1 && result->exit_code == 0) return OV_RENPY_STATUS_OK;
  return unclean_return(result, host_error, text, size);
}

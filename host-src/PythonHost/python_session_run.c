/*
 * Runs a Python session from preparation to cleanup, and runs it again while the engine asks for a
 * relaunch and the host's callable agrees. Each pass prepares the environment, creates the session
 * module, announces the session, runs the launch script and cleans up. Once the module exists,
 * cleanup runs whatever happened before it. A failure before that point, or in cleanup itself,
 * poisons the process; a failed start that was cleaned up only marks the host as failed. An engine
 * exit with a non-zero code is not a failed run: the status is OK and the result carries the code.
 */
#include <string.h>

#include "ov_renpy/runtime_codes.h"
#include "python_session_internal.h"

/* Eight frameless relaunches in a row are run; the ninth request fails. */
#define FRAMELESS_RELAUNCH_LIMIT 9u
#define CLEANUP_STAGE_LABEL "python.cleanup"

/* Only an idle host may run, so a call made from inside a running session is refused, and so is a
   host that has failed. */
static bool host_usable(const OVRenPyPythonHost *host) {
  PythonHostProcess *process = python_host_process();
  return process->started && python_host_on_owner_thread() && process->claimed && process->current_host == host &&
         host->state == PYTHON_HOST_IDLE;
}

/* Clears what an earlier pass left, so after a relaunch the result and error text describe the
   last pass only. The caller's size field is left alone. */
static void begin_run(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result) {
  result->exit_code = 0;
  result->system_exit_caught = 0;
  result->completed = 0;
  result->primary_stage = PYTHON_SESSION_STAGE_NONE;
  result->secondary_stage = PYTHON_SESSION_STAGE_NONE;
  result->artifact_flags = 0;
  host->error[0] = '\0';
  host->state = PYTHON_HOST_RUNNING;
}

/* After a failure once the session variables may be set: back to the snapshot, then os.environ. */
static void put_environment_back(void) {
  char ignored[PYTHON_SESSION_PART_TEXT_CAPACITY];
  /* The texts are thrown away so that the first failure stays in host->error. os.environ is
     touched only after the process environment is back, since it would otherwise mirror a
     half-restored one. */
  if (replace_environment(ignored, sizeof ignored)) synchronize_os_environ(ignored, sizeof ignored);
}

/* Each argument is made only if the one before it succeeded, so the first failure leaves the rest
   null and its Python error pending. What prepare returns is ignored; only an exception counts as
   failure. */
static bool call_prepare(const OVRenPyPythonHost *host, PyObject *search_path) {
  PythonHostProcess *process = python_host_process();
  PyObject *argv = build_session_argv(host);
  PyObject *cache = argv != NULL ? PyUnicode_DecodeFSDefault(process->layout[LAYOUT_CACHE_ROOT]) : NULL;
  PyObject *log = cache != NULL ? PyUnicode_DecodeFSDefault(process->layout[LAYOUT_LOG_ROOT]) : NULL;
  PyObject *idiom = log != NULL ? PyLong_FromUnsignedLong(process->device_idiom) : NULL;
  PyObject *locale = idiom != NULL ? PyUnicode_FromString(process->preferred_locale) : NULL;
  PyObject *answer = locale != NULL ? PyObject_CallFunctionObjArgs(process->callables[CALLABLE_PREPARE], search_path,
                                                                    argv, cache, log, idiom, locale, NULL)
                                    : NULL;
  Py_XDECREF(argv);
  Py_XDECREF(cache);
  Py_XDECREF(log);
  Py_XDECREF(idiom);
  Py_XDECREF(locale);
  Py_XDECREF(answer);
  return answer != NULL;
}

/* Snapshot, session environment, os.environ and prepare; the search path handed to prepare, or
 * null with the host's error text set. *snapshot_taken tells whether this run made the snapshot. */
static PyObject *prepare_session(OVRenPyPythonHost *host, bool *snapshot_taken) {
  char *text = host->error;
  size_t size = sizeof host->error;
  /* On failure *snapshot_taken stays as the caller set it, so the caller does not drop a snapshot
     this run never made. */
  if (!take_environment_snapshot(text, size)) return NULL;
  *snapshot_taken = true;
  /* This step undoes its own changes on failure and os.environ has not been touched yet, so
     nothing needs putting back here. */
  if (!install_session_environment(host, text, size)) return NULL;
  if (!synchronize_os_environ(text, size)) {
    put_environment_back();
    return NULL;
  }
  PyObject *search_path = build_session_search_path(host);
  if (search_path == NULL || !call_prepare(host, search_path)) {
    /* The pending error is turned into text before the environment is put back, which works on
       Python objects itself. */
    format_python_error(text, size);
    Py_XDECREF(search_path);
    put_environment_back();
    return NULL;
  }
  return search_path;
}

/* The artifacts are captured first, so the process error, made from host->error, is built after
   them. */
static void fail_and_poison(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result, ArtifactBaseline *baseline,
                            const char *process_prefix) {
  host->state = PYTHON_HOST_FAILED;
  result->artifact_flags |= capture_artifacts(baseline, host->error);
  close_artifact_baseline(baseline);
  python_host_set_error("%s: %s", process_prefix, host->error);
  python_host_poison();
}

static void fail_session_module(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result,
                                ArtifactBaseline *baseline) {
  result->primary_stage = PYTHON_SESSION_STAGE_SESSION_MODULE;
  char restoration[PYTHON_SESSION_PART_TEXT_CAPACITY];
  /* This also drops the snapshot, so the caller must not do so on this path. */
  if (!restore_environment(restoration, sizeof restoration)) {
    /* host->error is both a source and the target of the next format, so its text is copied out
       first. */
    char python_text[PYTHON_HOST_PROCESS_ERROR_CAPACITY];
    python_host_format(python_text, sizeof python_text, "%s", host->error);
    python_host_format(host->error, sizeof host->error,
                       "session-module creation failed (%s); environment restoration failed (%s)", python_text,
                       restoration);
  }
  fail_and_poison(host, result, baseline, "session-module creation failed");
}

/* Failure is reported only through primary_stage: run_once then skips the launch script but still
   cleans up. */
static void call_begin_real_session(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result) {
  PythonHostProcess *process = python_host_process();
  PyObject *log = PyUnicode_DecodeFSDefault(process->layout[LAYOUT_LOG_ROOT]);
  PyObject *flags = log != NULL ? PyLong_FromUnsignedLong(host->configuration_flags) : NULL;
  PyObject *release = flags != NULL ? PyUnicode_FromString(host->engine_release) : NULL;
  PyObject *answer = release != NULL ? PyObject_CallFunctionObjArgs(process->callables[CALLABLE_BEGIN_REAL_SESSION],
                                                                     log, flags, release, NULL)
                                     : NULL;
  Py_XDECREF(log);
  Py_XDECREF(flags);
  Py_XDECREF(release);
  if (answer == NULL) {
    result->primary_stage = PYTHON_SESSION_STAGE_PREPARE;
    format_python_error(host->error, sizeof host->error);
  }
  Py_XDECREF(answer);
}

static void fail_cleanup(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result, const char *kept_primary,
                         const char *cleanup_text) {
  result->completed = 0;
  /* The earlier failure keeps first place. A bootstrap failure followed by a cleanup failure gives
     primary BOOTSTRAP and secondary CLEANUP, with the cleanup text appended to the primary one. */
  if (result->primary_stage != PYTHON_SESSION_STAGE_NONE) {
    result->secondary_stage = PYTHON_SESSION_STAGE_CLEANUP;
    if (kept_primary[0] != '\0')
      python_host_format(host->error, sizeof host->error, "%s\nsecondary.stage=%s\nsecondary.detail=%s", kept_primary,
                         CLEANUP_STAGE_LABEL, cleanup_text);
    else
      python_host_format(host->error, sizeof host->error, "stage=%s\n%s", CLEANUP_STAGE_LABEL, cleanup_text);
  } else {
    result->primary_stage = PYTHON_SESSION_STAGE_CLEANUP;
    python_host_format(host->error, sizeof host->error, "%s", cleanup_text);
  }
  host->state = PYTHON_HOST_FAILED;
  python_host_set_error("prior-session cleanup failed: %s", host->error);
  python_host_poison();
}

/* One run, up to the end of cleanup; relaunch says whether a fresh relaunch was asked for. */
static int run_once(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result, SessionRelaunch *relaunch) {
  /* Set before the first return, so the caller never reads an unset request. */
  relaunch->requested = false;
  relaunch->first_frame = false;
  if (!host_usable(host)) return OV_RENPY_STATUS_WRONG_STATE;
  begin_run(host, result);
  PythonHostProcess *process = python_host_process();
  ArtifactBaseline baseline;
  /* Taken before the session changes anything; every path below closes it exactly once. */
  take_artifact_baseline(process->layout[LAYOUT_LOG_ROOT], &baseline);

  bool snapshot_taken = false;
  PyObject *search_path = prepare_session(host, &snapshot_taken);
  if (search_path == NULL) {
    result->primary_stage = PYTHON_SESSION_STAGE_PREPARE;
    /* prepare_session has already put the environment back, so only the snapshot itself is left to
       drop. */
    if (snapshot_taken) drop_environment_snapshot();
    fail_and_poison(host, result, &baseline, "session preparation failed");
    return OV_RENPY_STATUS_FAILURE;
  }
  PyObject *module = create_session_module(host, search_path, host->error, sizeof host->error);
  Py_DECREF(search_path);
  if (module == NULL) {
    fail_session_module(host, result, &baseline);
    return OV_RENPY_STATUS_FAILURE;
  }

  call_begin_real_session(host, result);
  if (result->primary_stage == PYTHON_SESSION_STAGE_NONE) run_launch_script(host, module, result, relaunch);
  /* Gives up this function's reference only; the module was also registered in the interpreter's
     module table. */
  Py_DECREF(module);
  /* Static for its size (the text may hold excerpts up to the host's capacity); owner thread only. */
  static char kept_primary[PYTHON_HOST_ERROR_CAPACITY];
  /* The buffer is static and may still hold the text of an earlier pass. */
  kept_primary[0] = '\0';
  /* A non-zero SystemExit also sets a primary stage and gets its artifacts captured; an exit with
     code 0 does not. */
  if (result->primary_stage != PYTHON_SESSION_STAGE_NONE) {
    result->artifact_flags |= capture_artifacts(&baseline, host->error);
    memcpy(kept_primary, host->error, sizeof kept_primary);
  }
  close_artifact_baseline(&baseline);

  char cleanup_text[PYTHON_SESSION_PART_TEXT_CAPACITY] = "";
  if (!cleanup_session(cleanup_text, sizeof cleanup_text)) {
    /* A relaunch must not start on a session that was not cleaned up. */
    relaunch->requested = false;
    fail_cleanup(host, result, kept_primary, cleanup_text);
    return OV_RENPY_STATUS_FAILURE;
  }
  /* Completed means that cleanup finished, not that the engine succeeded. A bootstrap failure
     returns FAILURE with completed 1, while SystemExit(3) returns OK with exit_code 3 and leaves
     the host idle. */
  result->completed = 1;
  if (result->primary_stage == PYTHON_SESSION_STAGE_PREPARE || result->primary_stage == PYTHON_SESSION_STAGE_BOOTSTRAP) {
    host->state = PYTHON_HOST_FAILED;
    return OV_RENPY_STATUS_FAILURE;
  }
  host->state = PYTHON_HOST_IDLE;
  return OV_RENPY_STATUS_OK;
}

typedef enum { RELAUNCH_DECLINED, RELAUNCH_ACCEPTED, RELAUNCH_FAILED } RelaunchDecision;

/* Called after a successful cleanup, with the host idle again. An exception from the call or from
   the truth test of its answer gives -1 and fails the host. */
static RelaunchDecision ask_fresh_relaunch(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result) {
  PyObject *answer = PyObject_CallNoArgs(python_host_process()->callables[CALLABLE_FRESH_RELAUNCH_SHOULD_CONTINUE]);
  int truth = answer != NULL ? PyObject_IsTrue(answer) : -1;
  Py_XDECREF(answer);
  if (truth < 0) {
    result->primary_stage = PYTHON_SESSION_STAGE_BOOTSTRAP;
    format_python_error(host->error, sizeof host->error);
    host->state = PYTHON_HOST_FAILED;
    return RELAUNCH_FAILED;
  }
  if (truth == 0) {
    /* A declined relaunch is reported like a SystemExit with code 0. */
    result->exit_code = 0;
    result->system_exit_caught = 1;
    return RELAUNCH_DECLINED;
  }
  return RELAUNCH_ACCEPTED;
}

int run_python_session(OVRenPyPythonHost *host, OVRenPyPythonSessionResultV1 *result) {
  if (host == NULL || result == NULL || result->size < OV_PYTHON_SESSION_RESULT_MIN_SIZE)
    return OV_RENPY_STATUS_INVALID;
  unsigned frameless_relaunches = 0;
  for (;;) {
    SessionRelaunch relaunch;
    int status = run_once(host, result, &relaunch);
    /* A relaunch is considered only after an OK pass, which leaves the host idle as the next
       run_once requires. */
    if (status != OV_RENPY_STATUS_OK || !relaunch.requested) return status;
    switch (ask_fresh_relaunch(host, result)) {
      case RELAUNCH_FAILED:
        return OV_RENPY_STATUS_FAILURE;
      case RELAUNCH_DECLINED:
        return OV_RENPY_STATUS_OK;
      case RELAUNCH_ACCEPTED:
        break;
    }
    /* A relaunch that had its first frame starts the count afresh: after seven frameless requests
       and one with a frame, eight more frameless ones can run. The ninth in a row makes the count
       9 and stops here, even though the callable accepted it. */
    frameless_relaunches = relaunch.first_frame ? 0 : frameless_relaunches + 1;
    if (frameless_relaunches >= FRAMELESS_RELAUNCH_LIMIT) {
      result->primary_stage = PYTHON_SESSION_STAGE_BOOTSTRAP;
      python_host_format(host->error, sizeof host->error, "Ren'Py repeated fresh relaunch without a frame");
      host->state = PYTHON_HOST_FAILED;
      return OV_RENPY_STATUS_FAILURE;
    }
  }
}

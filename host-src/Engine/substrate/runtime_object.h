/* RenPyRuntime: the handle of one game session. At most one exists per process (the process
 * slot); it is created, started, freed and flushed on the engine's main thread, and destroyed,
 * stopped and queried from any thread.
 *
 * Ownership and locking, field by field below. The runtime mutex guards the state changes, stop
 * requested, the error text, the start-up step record and the game progress sequence. Lock order:
 * the runtime mutex, then the notifier mutex; no other lock is taken while the runtime mutex is
 * held, and the only host call made under it is the hand-off of a node to the worker. */
#ifndef OV_SUBSTRATE_RUNTIME_OBJECT_H
#define OV_SUBSTRATE_RUNTIME_OBJECT_H

#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdint.h>

#include "control_channel.h"
#include "media_backend_selection.h"
#include "ov_renpy/native_module_set.h"
#include "ov_renpy/runtime_records.h"
#include "ov_renpy/substrate.h"
#include "platform_channel.h"
#include "python_host.h"
#include "runtime_abi_rules.h"
#include "runtime_notifier.h"

#define RUNTIME_ERROR_CAPACITY 16384u

/* The normalised copy of the create parameters with the strings the runtime owns. Written at
 * create on the main thread, then read-only until the free. */
typedef struct RuntimeSessionParams {
  OVRenPyRuntimeCreateParamsV1 params; /* size 120, version 1.18, strings point below */
  char *game_root;
  char *save_root;
  char *renpy_root;
  char *writable_container_root;
  char *cache_root;
  char *log_root;
  char *temporary_root;
  char *substrate_root;
  char *engine_library_root;
  char *features;
  char *variant;
  char *stdlib_dir; /* the substrate root joined with the build's lib/pythonX.Y */
} RuntimeSessionParams;

struct RenPyRuntime {
  /* Written under the mutex; read without it from any thread. */
  _Atomic uint32_t state;
  uint32_t stop_requested; /* mutex */
  pthread_mutex_t mutex;   /* initialised with the notifier, destroyed at the free */
  char error[RUNTIME_ERROR_CAPACITY]; /* mutex */
  OVRenPyStartupProgressTracker startup; /* mutex: the last accepted step and its sequence */
  uint64_t game_progress_sequence;       /* mutex */
  RuntimeNotifier *notifier;             /* set at create, released at the free */
  RuntimeSessionParams session;          /* main thread at create, then read-only */
  MediaBackendBinding backend;           /* main thread; see its declaration */
  OVRenPyControlChannel control;         /* its own atomics */
  OVRenPyPlatformChannel platform;       /* main thread */
  OVRenPyPythonHost *python_host;        /* main thread (the runner and the free) */
  const OVRenPyNativeModuleSetV1 *module_set; /* claimed at create, released at the free */
  _Atomic uint32_t destroy_requested; /* exchanged once under the mutex, read anywhere */
  _Atomic uint32_t destroy_done;
  _Atomic uint32_t free_scheduled; /* compare-and-swap: freeing is arranged at most once */
  _Atomic uint32_t runner_active;  /* set by the runner on the main thread, read anywhere */
  uint32_t flushing;               /* main thread */
  _Atomic uint32_t startup_closed; /* a step with flag 16 was published */
  bool progress_flushed;           /* main thread: a progress flush has happened */
  double last_flush_time;          /* main thread: host seconds of the last progress flush */
};

/* The process slot. */
RenPyRuntime *runtime_current(void);
bool runtime_claim_slot(RenPyRuntime *rt);
void runtime_empty_slot(RenPyRuntime *rt);

/* Entry points of the runtime API. */
int runtime_create(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyRuntimeHostCallbacksV1 *callbacks,
                   RenPyRuntime **out);
int runtime_start(RenPyRuntime *rt);
int runtime_request_stop(RenPyRuntime *rt);
/* A requested stop stays in force until the session ends: an engine discards the events it finds
 * before its first frame, the quit event among them, so the stop is delivered again (control
 * action 1 and the backend's stop) once the engine's event loop runs. Nothing when no stop was
 * requested. Main thread. */
void runtime_redeliver_stop(RenPyRuntime *rt);
void runtime_destroy(RenPyRuntime *rt);
uint32_t runtime_state(RenPyRuntime *rt);
const char *runtime_last_error(RenPyRuntime *rt);
int runtime_interaction_state(RenPyRuntime *rt, OVRenPyInteractionStateV1 *out);

/* Changes the state; the caller holds the mutex. Posts (state, reason) unless the state is 1. */
void runtime_set_state_locked(RenPyRuntime *rt, uint32_t state, uint32_t reason);
/* The runner's move from 2 to 3 (nothing from any other state). */
void runtime_enter_running(RenPyRuntime *rt);
/* Formats the error text under the mutex, cut to fit. */
void runtime_set_error(RenPyRuntime *rt, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* Notifications; none of these may be called with the mutex held. */
void runtime_post_log(RenPyRuntime *rt, uint32_t level, const char *text);
void runtime_post_interaction(RenPyRuntime *rt, uint32_t flags, uint64_t change_count, uint64_t skip_blocked_count);
/* 0 when the report was handed to the worker, -1 otherwise. */
int runtime_post_game_progress(RenPyRuntime *rt, uint32_t status, uint64_t seen, uint64_t total);
/* Accepts a start-up step and, where the rules allow, flushes the host. */
void runtime_publish_startup_progress(RenPyRuntime *rt, uint32_t stage, uint64_t done, uint64_t total, uint32_t flags);
/* Main thread while the runner is active: waits for pending deliveries, then drains the host's
 * main-thread queue once. */
void runtime_flush_host(RenPyRuntime *rt);

/* The four sinks handed to the control channel, user = the runtime. */
void runtime_interaction_sink(void *user, uint32_t flags, uint64_t change_count, uint64_t skip_blocked_count);
void runtime_startup_sink(void *user, int32_t stage, uint64_t done, uint64_t total, uint32_t flags);
int runtime_progress_sink(void *user, uint32_t status, uint64_t seen, uint64_t total);
void runtime_exception_sink(void *user, const char *text, const char *detail);

/* The runner's bracket: marks it active, and at the end sets state 6 (status 0) or 5 (reason
 * status), arranges a free that destroy left to the runner, and marks it inactive. */
void runtime_mark_runner_active(RenPyRuntime *rt);
void runtime_finish_session(RenPyRuntime *rt, int status);

/* Arranges the free at most once, so that it follows every pending delivery and runs on the main
 * thread after the runner. */
void runtime_arrange_free(RenPyRuntime *rt);

/* Session parameters: build from checked create parameters, and free the owned strings. */
bool runtime_session_params_build(RuntimeSessionParams *session, const OVRenPyRuntimeCreateParamsV1 *params);
void runtime_session_params_free(RuntimeSessionParams *session);

#endif

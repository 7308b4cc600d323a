/*
 * Turns runtime events into notifications and hands them to the notifier under the runtime mutex.
 * Start-up steps go further: an accepted step is posted and may then flush the host, which waits
 * for the worker and drains the main-thread queue before the engine carries on. The sinks at the
 * end receive the runtime as their user pointer and pass the control channel's reports into the
 * same functions.
 */
#include <stdio.h>

#include "host_bridge_client.h"
#include "runtime_object.h"

/* At most every this many host seconds a progress step without a begun, complete or first-frame
 * flag flushes the host. */
static const double progress_flush_interval = 0.05;
static const uint32_t flush_at_once_flags =
    OV_RENPY_STARTUP_BEGUN | OV_RENPY_STARTUP_COMPLETE | OV_RENPY_STARTUP_FIRST_FRAME;

/* The store comes before the post, so whoever receives the notification already reads the new
   state. */
void runtime_set_state_locked(RenPyRuntime *rt, uint32_t state, uint32_t reason) {
  atomic_store(&rt->state, state);
  if (state == OV_RENPY_STATE_CREATED) return;
  RuntimeNotification n = {.kind = NOTIFY_STATE, .u.state = {state, reason}};
  runtime_notifier_post(rt->notifier, &n);
}

void runtime_set_error(RenPyRuntime *rt, const char *format, ...) {
  va_list args;
  va_start(args, format);
  pthread_mutex_lock(&rt->mutex);
  /* No argument may point into rt->error, because source and destination would overlap. The text
     from runtime_last_error is a separate copy and may be passed. */
  vsnprintf(rt->error, sizeof rt->error, format, args);
  pthread_mutex_unlock(&rt->mutex);
  va_end(args);
}

static bool post_under_mutex(RenPyRuntime *rt, const RuntimeNotification *n) {
  pthread_mutex_lock(&rt->mutex);
  bool handed = runtime_notifier_post(rt->notifier, n);
  pthread_mutex_unlock(&rt->mutex);
  return handed;
}

void runtime_post_log(RenPyRuntime *rt, uint32_t level, const char *text) {
  RuntimeNotification n = {.kind = NOTIFY_LOG, .u.log = {level, text}};
  post_under_mutex(rt, &n);
}

void runtime_post_interaction(RenPyRuntime *rt, uint32_t flags, uint64_t change_count, uint64_t skip_blocked_count) {
  RuntimeNotification n = {.kind = NOTIFY_INTERACTION, .u.interaction = {flags, change_count, skip_blocked_count}};
  post_under_mutex(rt, &n);
}

int runtime_post_game_progress(RenPyRuntime *rt, uint32_t status, uint64_t seen, uint64_t total) {
  /* A report refused here uses up no sequence number. */
  if (rt == NULL || !ov_renpy_game_progress_valid(status, seen, total) || rt->notifier == NULL) return -1;
  pthread_mutex_lock(&rt->mutex);
  /* The sequence number is used up even when the notifier refuses the report. */
  uint64_t sequence = ++rt->game_progress_sequence;
  RuntimeNotification n = {.kind = NOTIFY_GAME_PROGRESS, .u.game_progress = {status, seen, total, sequence}};
  bool handed = runtime_notifier_post(rt->notifier, &n);
  pthread_mutex_unlock(&rt->mutex);
  return handed ? 0 : -1;
}

static bool accept_startup_step(RenPyRuntime *rt, uint32_t stage, uint64_t done, uint64_t total, uint32_t flags) {
  pthread_mutex_lock(&rt->mutex);
  uint64_t sequence = 0;
  /* The step is numbered and posted under one lock, so steps reach the notifier in sequence order
     even when several threads publish. */
  bool accepted = ov_renpy_startup_progress_accept(&rt->startup, stage, done, total, flags, &sequence);
  if (accepted) {
    RuntimeNotification n = {.kind = NOTIFY_STARTUP, .u.startup = {stage, done, total, flags, sequence}};
    runtime_notifier_post(rt->notifier, &n);
  }
  pthread_mutex_unlock(&rt->mutex);
  return accepted;
}

void runtime_publish_startup_progress(RenPyRuntime *rt, uint32_t stage, uint64_t done, uint64_t total, uint32_t flags) {
  if (atomic_load(&rt->startup_closed)) return;
  if (!accept_startup_step(rt, stage, done, total, flags)) return;
  /* The thread test comes first because flushing is a plain field that belongs to the main thread.
     A step published while the queue is being drained is posted but starts no second flush. */
  if (host_bridge_is_main_thread() && atomic_load(&rt->runner_active) && !rt->flushing) {
    double now = host_bridge_monotonic_seconds();
    /* With the last flush at 10.00, an unflagged step at 10.03 does not flush and one at 10.06
       does. The first step to get here flushes whatever the clock says. */
    if ((flags & flush_at_once_flags) != 0 || !rt->progress_flushed ||
        now - rt->last_flush_time >= progress_flush_interval) {
      runtime_flush_host(rt);
      rt->progress_flushed = true;
      /* The time was taken before the flush, so a flush that itself lasts 0.05 seconds lets the
         next step flush at once. */
      rt->last_flush_time = now;
    }
  }
  if (flags & OV_RENPY_STARTUP_FIRST_FRAME) {
    /* Reached only by an accepted step: a first-frame step that the tracker refuses leaves
       start-up open. */
    atomic_store(&rt->startup_closed, 1);
    /* The first frame is up: the engine's event loop runs and reads what it is given now. */
    runtime_redeliver_stop(rt);
  }
}

void runtime_flush_host(RenPyRuntime *rt) {
  if (!host_bridge_is_main_thread() || !atomic_load(&rt->runner_active) || rt->flushing) return;
  /* Waiting first lets pending deliveries finish, so that what they put on the main-thread queue
     is there for the drain. */
  runtime_notifier_wait_idle(rt->notifier);
  rt->flushing = 1;
  host_bridge_drain_main_tasks();
  rt->flushing = 0;
}

void runtime_interaction_sink(void *user, uint32_t flags, uint64_t change_count, uint64_t skip_blocked_count) {
  runtime_post_interaction(user, flags, change_count, skip_blocked_count);
}

void runtime_startup_sink(void *user, int32_t stage, uint64_t done, uint64_t total, uint32_t flags) {
  if (stage < OV_RENPY_STARTUP_STAGE_FIRST) return;
  runtime_publish_startup_progress(user, (uint32_t)stage, done, total, flags);
}

int runtime_progress_sink(void *user, uint32_t status, uint64_t seen, uint64_t total) {
  return runtime_post_game_progress(user, status, seen, total);
}

void runtime_exception_sink(void *user, const char *text, const char *detail) {
  RenPyRuntime *rt = user;
  /* Both lines are posted before the flush, so on the main thread with the runner active they are
     delivered before the sink returns. */
  runtime_post_log(rt, OV_RENPY_LOG_INFO, detail);
  runtime_post_log(rt, OV_RENPY_LOG_ERROR, text);
  runtime_flush_host(rt);
}

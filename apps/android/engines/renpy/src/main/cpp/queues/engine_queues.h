/* The engine thread's task queue and the worker thread, as the substrates, the SDL hosts and the
 * host bridge table reach them.
 *
 * Rules:
 * - Exactly one thread is the engine thread: the last one that registered (SDL_main's). Until a
 *   thread registers, posts queue without waking, and single steps and drains do nothing.
 * - Any thread may post. Only the engine thread runs main-thread tasks, one at a time, in posting
 *   order; a task may post more, which run in a later drain or single step, never in the drain
 *   that is running. A drain inside a drain does nothing. The bridge's own posts also have an
 *   ahead lane (a stop, run before the ordered tasks) and an input lane bounded in size
 *   (main_thread_lanes.h); a post through this interface is always ordered and always queued.
 * - Every post wakes the engine thread without calling into SDL or another media library
 *   (engine_wake.h).
 * - Worker tasks run one at a time, in posting order, on one thread that starts with the first
 *   worker post and lives as long as the process.
 * - Nothing queued is ever dropped from either queue: tasks still queued when a session ends run
 *   later (the bridge's own engine tasks then find no runtime and do nothing). Only input past the
 *   bound is refused, before it is queued.
 * - Failure to allocate a task, to start the worker or to read the clock aborts the process. */
#ifndef OV_BRIDGE_ENGINE_QUEUES_H
#define OV_BRIDGE_ENGINE_QUEUES_H

#include "session/bridge_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the calling thread the engine thread; wake (may be null) is called after every post. */
OV_BRIDGE_EXPORT void ov_renpy_android_register_main_thread(int (*wake)(void));
OV_BRIDGE_EXPORT int ov_renpy_android_is_main_thread(void);
/* Queues fn(arg) (nothing when fn is null) and answers the wake's result, 0 without a wake. */
OV_BRIDGE_EXPORT int ov_renpy_android_post_main_task(void *arg, void (*fn)(void *));
/* Engine thread: runs the oldest task; 1 when one ran. */
OV_BRIDGE_EXPORT int ov_renpy_android_run_one_main_task(void);
/* Engine thread: runs the tasks queued when it began. */
OV_BRIDGE_EXPORT void ov_renpy_android_drain_main_tasks(void);
OV_BRIDGE_EXPORT void ov_renpy_android_post_worker_task(void *arg, void (*fn)(void *));
OV_BRIDGE_EXPORT int ov_renpy_android_is_worker_thread(void);
/* CLOCK_MONOTONIC in seconds. */
OV_BRIDGE_EXPORT double ov_renpy_android_monotonic_seconds(void);

#ifdef __cplusplus
}
#endif

#endif

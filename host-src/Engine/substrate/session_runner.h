/* The session runner: the one main-thread task that runs a whole game session. start posts
 * session_runner_task; it calls the runner entry, which is session_runner_main unless the
 * substrate's seams replaced it. */
#ifndef OV_SUBSTRATE_SESSION_RUNNER_H
#define OV_SUBSTRATE_SESSION_RUNNER_H

#include "ov_renpy/substrate.h"

typedef void (*SessionRunnerEntry)(RenPyRuntime *rt);

/* Runs one session on the engine's main thread and returns when it is over, having finished it
 * (state 6 for status 0, else 5). Sets up the media main loop, the control and platform channels
 * and the Python host in that order and tears down in reverse; the first failure's text stays in
 * the runtime, and the backend's end_main_loop decides the final status. */
void session_runner_main(RenPyRuntime *rt);

/* The main-thread task that start posts; arg is the runtime. */
void session_runner_task(void *arg);

/* Replaces the entry (null restores session_runner_main); for the substrate's seams. */
void session_runner_override_entry(SessionRunnerEntry entry);

#endif

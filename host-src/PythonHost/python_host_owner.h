/* The interpreter's owner thread across SDL threads. The owner holds the interpreter lock for the
 * life of the thread; when SDL's activity is re-created in the same process, a new SDL thread runs
 * the next session and the owner thread is gone. Then, and only then, the new thread takes the
 * interpreter over with a fresh thread state.
 *
 * Threads: python_host_watch_owner and python_host_take_over run on the thread that becomes the
 * owner; the owner's exit runs on the ending owner thread; python_host_owner_ended and
 * python_host_interrupt_owner on any thread. */
#ifndef OV_PYTHONHOST_PYTHON_HOST_OWNER_H
#define OV_PYTHONHOST_PYTHON_HOST_OWNER_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Owner thread, interpreter lock held: notes its thread state and arranges that its exit lets
 * the interpreter lock go. */
void python_host_watch_owner(void);

/* True once the noted owner thread has ended and let the interpreter lock go. */
bool python_host_owner_ended(void);

/* The calling thread, on which no interpreter state exists yet, becomes the owner: a fresh thread
 * state, the interpreter lock, the interpreter's main-thread identity (pending calls and signals
 * are taken there), and a new thread-state baseline. Only after python_host_owner_ended. */
bool python_host_take_over(char *text, size_t size);

/* Any thread: makes the owner thread stop at its next bytecode boundary to take its pending calls
 * and signals. One relaxed store, as CPython makes it itself; no Python code runs here, and at the
 * stop only what is pending runs (no signal is tripped, so no handler a game installed). */
void python_host_interrupt_owner(void);

#ifdef __cplusplus
}
#endif

#endif

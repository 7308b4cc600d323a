/* The interpreter's main-thread identity and its evaluation breaker live in CPython's runtime and
 * interpreter state, which only its internal headers describe; this file alone includes them. */
#define Py_BUILD_CORE 1
#include <Python.h>
#include <internal/pycore_atomic.h>
#include <internal/pycore_interp.h>
#include <internal/pycore_runtime.h>

#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>

#include "python_host_owner.h"
#include "python_host_state.h"

/* Written on the owner thread (watch, take over) and on the ending owner thread (its exit), which
 * never run at the same time: a take-over waits for owner_ended. */
static PyThreadState *owner_state;
static atomic_bool owner_ended;
static pthread_key_t owner_key;
static pthread_once_t owner_key_once = PTHREAD_ONCE_INIT;

/* Runs on the owner thread as it ends, which holds the interpreter lock (the host never lets it
 * go): releases it, so that the next owner can take it. The old thread state stays in the
 * interpreter's list; nothing runs on it again. */
static void owner_thread_ends(void *unused) {
  (void)unused;
  /* Not PyGILState_Check: it reads a thread-specific key that the C library may already have
   * cleared for this ending thread. The current thread state is plain thread-local storage. */
  if (owner_state != NULL && Py_IsInitialized() && _PyThreadState_UncheckedGet() == owner_state) PyEval_SaveThread();
  atomic_store(&owner_ended, true);
}

static void create_owner_key(void) {
  if (pthread_key_create(&owner_key, owner_thread_ends) != 0) abort();
}

void python_host_watch_owner(void) {
  pthread_once(&owner_key_once, create_owner_key);
  owner_state = PyThreadState_Get();
  atomic_store(&owner_ended, false);
  pthread_setspecific(owner_key, &owner_state);
}

bool python_host_owner_ended(void) { return atomic_load(&owner_ended); }

bool python_host_take_over(char *text, size_t size) {
  if (!atomic_load(&owner_ended) || owner_state == NULL) {
    python_host_format(text, size, "the interpreter owner thread is still running");
    return false;
  }
  PyThreadState *fresh = PyThreadState_New(PyThreadState_GetInterpreter(owner_state));
  if (fresh == NULL) {
    python_host_format(text, size, "could not create a thread state for the new owner thread");
    return false;
  }
  PyEval_RestoreThread(fresh);
  /* Py_AddPendingCall targets the main thread, and signals are handled there. */
  _PyRuntime.main_thread = PyThread_get_thread_ident();
  PythonHostProcess *process = python_host_process();
  free(process->thread_baseline);
  process->thread_baseline = NULL;
  process->thread_baseline_count = 0;
  process->thread_baseline_taken = false;
  if (!take_thread_baseline(text, size)) return false;
  process->owner_thread = ov_thread_token();
  python_host_watch_owner();
  return true;
}

void python_host_interrupt_owner(void) {
  PyInterpreterState *interpreter = PyInterpreterState_Main();
  if (interpreter != NULL) _Py_atomic_store_relaxed(&interpreter->ceval.eval_breaker, 1);
}

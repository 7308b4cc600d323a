/*
 * Holds the single process record that the host's files share through python_host_process, with
 * small helpers that cut the error text to its buffer, mark the poisoned state and compare
 * threads.
 */
#include <stdarg.h>
#include <stdio.h>

#include "python_host_state.h"

/* Owner thread only; see python_host_state.h. */
static PythonHostProcess process;

PythonHostProcess *python_host_process(void) { return &process; }

void python_host_set_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(process.error, sizeof process.error, format, args);
  va_end(args);
}

void python_host_clear_error(void) { process.error[0] = '\0'; }

void python_host_poison(void) { process.poisoned = true; }

bool python_host_on_owner_thread(void) { return process.owner_thread == ov_thread_token(); }


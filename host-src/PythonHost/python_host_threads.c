/*
 * Detects thread states that appeared or vanished since a baseline was recorded.
 * take_thread_baseline stores the identifiers once for the process, and audit_thread_states takes
 * a fresh inventory and compares it with them. Rebinding and session cleanup both depend on that
 * comparison.
 */
#include <stdlib.h>

#include "python_host_state.h"

/* The identifiers of the interpreter's thread states, in its list order. */
static bool take_inventory(uint64_t **ids, size_t *count, char *text, size_t size) {
  PyThreadState *current = PyGILState_GetThisThreadState();
  PyInterpreterState *interpreter = current != NULL ? PyThreadState_GetInterpreter(current) : NULL;
  if (interpreter == NULL) {
    python_host_format(text, size, "CPython interpreter state is unavailable");
    return false;
  }
  size_t total = 0;
  for (PyThreadState *state = PyInterpreterState_ThreadHead(interpreter); state != NULL;
       state = PyThreadState_Next(state))
    ++total;
  /* Asks for at least one element, because malloc of zero bytes may return null and would look
     like a failure. */
  uint64_t *list = malloc((total > 0 ? total : 1) * sizeof *list);
  if (list == NULL) {
    python_host_format(text, size, "could not allocate native thread-state inventory");
    return false;
  }
  size_t index = 0;
  for (PyThreadState *state = PyInterpreterState_ThreadHead(interpreter); state != NULL && index < total;
       state = PyThreadState_Next(state))
    list[index++] = PyThreadState_GetID(state);
  *ids = list;
  *count = index;
  return true;
}

bool take_thread_baseline(char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  if (process->thread_baseline_taken) {
    python_host_format(text, size, "native thread baseline already exists");
    return false;
  }
  if (!take_inventory(&process->thread_baseline, &process->thread_baseline_count, text, size)) return false;
  process->thread_baseline_taken = true;
  return true;
}

bool audit_thread_states(char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  uint64_t *current = NULL;
  size_t count = 0;
  if (!take_inventory(&current, &count, text, size)) return false;
  /* Identifiers are unique within the process, so equal counts plus each current one found in the
     baseline mean equal sets: baseline 1, 2 against current 1, 3 passes the count but fails on 3. */
  bool same = count == process->thread_baseline_count;
  for (size_t i = 0; same && i < count; ++i) {
    bool known = false;
    for (size_t j = 0; j < process->thread_baseline_count && !known; ++j)
      known = current[i] == process->thread_baseline[j];
    same = known;
  }
  free(current);
  if (!same)
    python_host_format(text, size, "native CPython thread-state inventory changed (%zu baseline, %zu current)",
                       process->thread_baseline_count, count);
  return same;
}

#include <Python.h>

#include "interpreter_lock.h"

static int holds_interpreter_lock(void) {
  if (!Py_IsInitialized()) return 0;
#if PY_MAJOR_VERSION >= 3
  /* Before a thread state exists for this thread it cannot hold the lock; PyGILState_Check alone
   * answers 1 when it cannot tell. */
  return PyGILState_GetThisThreadState() != NULL && PyGILState_Check();
#else
  PyThreadState *mine = PyGILState_GetThisThreadState();
  return mine != NULL && mine == _PyThreadState_Current;
#endif
}

void *ov_interpreter_lock_release_if_held(void) { return holds_interpreter_lock() ? PyEval_SaveThread() : NULL; }

void ov_interpreter_lock_restore(void *released) {
  if (released != NULL) PyEval_RestoreThread(released);
}

/* Lets a blocking wait of the engine's main thread step out of the interpreter lock, so that the
 * threads it waits for can take it (a decode thread reading a Python-backed stream does). Built
 * against the set's own CPython. */
#ifndef OV_INTERPRETER_LOCK_H
#define OV_INTERPRETER_LOCK_H

/* Releases the interpreter lock when the calling thread holds it; the answer goes to
 * ov_interpreter_lock_restore. Without an interpreter, or without the lock, it does nothing. */
void *ov_interpreter_lock_release_if_held(void);
void ov_interpreter_lock_restore(void *released);

#endif

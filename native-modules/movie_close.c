/* The synchronous close: when media_close returns, the stream's decode thread has ended, its
 * resources are freed, and so is every record on the deferred free list. The engine's own close
 * only asks the thread to quit; it stays exported as ov_renpy_upstream_media_close. */
#include "engine_media.h"
#include "interpreter_lock.h"
#include "module_set_family.h"

/* Engine main thread, like every open and close; that is also why clearing the handle of a record
 * that is already on the deferred free list is safe: no other thread drains the list. */
OV_MODULES_EXPORT void media_close(MediaState *ms) {
  if (ms == NULL) return;
  /* The decode thread may need the interpreter lock to finish its step (a Python-backed read)
   * and to close its stream. */
  void *released = ov_interpreter_lock_release_if_held();
  SDL_Thread *thread = ms->thread;
  ov_renpy_upstream_media_close(ms);
  if (thread != NULL) SDL_WaitThread(thread, NULL);
  ms->thread = NULL; /* joined: the drain below must not wait for it again */

  ov_media_free_deferred();
  ov_interpreter_lock_restore(released);
}

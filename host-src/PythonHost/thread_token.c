/*
 * Numbers threads from 1 with an atomic counter, caching each number in thread-local storage.
 */
#include "thread_token.h"

#include <stdatomic.h>

static atomic_uint_fast64_t last_token;
static _Thread_local uint64_t this_thread_token;

uint64_t ov_thread_token(void) {
  if (this_thread_token == 0) this_thread_token = atomic_fetch_add(&last_token, 1) + 1;
  return this_thread_token;
}

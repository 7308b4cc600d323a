#include "runtime_object.h"

/* The process slot: filled by create, emptied by the final free, both by compare-and-swap. */
static _Atomic(RenPyRuntime *) current_runtime;

RenPyRuntime *runtime_current(void) { return atomic_load(&current_runtime); }

bool runtime_claim_slot(RenPyRuntime *rt) {
  RenPyRuntime *expected = NULL;
  return atomic_compare_exchange_strong(&current_runtime, &expected, rt);
}

void runtime_empty_slot(RenPyRuntime *rt) {
  RenPyRuntime *expected = rt;
  atomic_compare_exchange_strong(&current_runtime, &expected, NULL);
}

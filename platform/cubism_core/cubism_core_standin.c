/* Stand-in for the Cubism Core model runtime (libLive2DCubismCore): it defines every function the
 * native module sets import, counts each call and keeps the log callback; it runs no models. */
#include <stdatomic.h>
#include <string.h>

#include "Live2DCubismCore.h"
#include "ov_cubism_core_standin.h"

#define OV_EXPORT __attribute__((visibility("default")))

enum {
#define OV_SLOT(name) slot_##name,
  OV_CUBISM_CORE_OPAQUE_FUNCTIONS(OV_SLOT)
#undef OV_SLOT
  slot_csmGetVersion,
  slot_csmGetLogFunction,
  slot_csmSetLogFunction,
  slot_count
};

static const char *const slot_names[slot_count] = {
#define OV_NAME(name) #name,
    OV_CUBISM_CORE_OPAQUE_FUNCTIONS(OV_NAME)
#undef OV_NAME
    "csmGetVersion", "csmGetLogFunction", "csmSetLogFunction"};

/* Any thread may call; the counters and the callback are atomic. */
static atomic_long calls[slot_count];
static _Atomic(csmLogFunction) log_function;

#define OV_DEFINE(name) \
  OV_EXPORT void name(void) { atomic_fetch_add(&calls[slot_##name], 1); }
OV_CUBISM_CORE_OPAQUE_FUNCTIONS(OV_DEFINE)
#undef OV_DEFINE

OV_EXPORT csmVersion csmGetVersion(void) {
  atomic_fetch_add(&calls[slot_csmGetVersion], 1);
  return 0x05000000u;
}

OV_EXPORT csmLogFunction csmGetLogFunction(void) {
  atomic_fetch_add(&calls[slot_csmGetLogFunction], 1);
  return atomic_load(&log_function);
}

OV_EXPORT void csmSetLogFunction(csmLogFunction handler) {
  atomic_fetch_add(&calls[slot_csmSetLogFunction], 1);
  atomic_store(&log_function, handler);
}

OV_EXPORT long ov_cubism_core_call_count(const char *name) {
  for (int i = 0; name != NULL && i < slot_count; ++i)
    if (strcmp(slot_names[i], name) == 0) return atomic_load(&calls[i]);
  return -1;
}

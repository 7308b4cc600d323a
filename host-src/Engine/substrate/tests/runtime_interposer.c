/* Exports the four runtime names that the engine bridge also exports, answering values no
 * substrate answers and counting its calls, so a test can load it into the global scope first and
 * see whether a substrate's own table and exports still reach the substrate. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int ov_test_interposer_calls;

EXPORT uint32_t ov_renpy_runtime_v1_abi_version(void) {
  ++ov_test_interposer_calls;
  return 0xDEADBEEFu;
}

EXPORT uint32_t ov_renpy_runtime_v1_create(const void *params, const void *callbacks, void **out) {
  (void)params;
  (void)callbacks;
  (void)out;
  ++ov_test_interposer_calls;
  return 99;
}

EXPORT uint32_t ov_renpy_runtime_v1_start(void *runtime) {
  (void)runtime;
  ++ov_test_interposer_calls;
  return 98;
}

EXPORT void ov_renpy_runtime_v1_destroy(void *runtime) {
  (void)runtime;
  ++ov_test_interposer_calls;
}

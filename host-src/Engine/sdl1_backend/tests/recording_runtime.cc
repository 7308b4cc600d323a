// The runtime calls the backend makes (its error text and log notification), recorded.
#include <stdarg.h>
#include <stdio.h>

#include "recording_runtime.h"

RuntimeRecord &runtime_record() {
  static RuntimeRecord record;
  return record;
}

extern "C" void runtime_set_error(RenPyRuntime *, const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  runtime_record().errors.emplace_back(text);
}

extern "C" void runtime_post_log(RenPyRuntime *, uint32_t level, const char *text) {
  runtime_record().logs.emplace_back(level, text);
}

// The exact-driver descriptor the backend reads: the layer's own unless a case replaces it.
extern "C" const OVRenPySDL1DriverDescriptorV1 *__wrap_OVRenPySDL1ExactDriverDescriptor(void) {
  RuntimeRecord &record = runtime_record();
  ++record.descriptor_calls;
  return record.replace_descriptor ? record.descriptor : __real_OVRenPySDL1ExactDriverDescriptor();
}

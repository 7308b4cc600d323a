// Stands in for the runtime object of the substrate (its error text and log notification) and
// lets a case replace the SDL 1.2 layer's driver descriptor; records every call.
#ifndef OV_SDL1_BACKEND_TESTS_RECORDING_RUNTIME_H
#define OV_SDL1_BACKEND_TESTS_RECORDING_RUNTIME_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "ov_renpy/sdl1_driver_descriptor.h"

typedef struct RenPyRuntime RenPyRuntime;

struct RuntimeRecord {
  std::vector<std::string> errors;
  std::vector<std::pair<uint32_t, std::string>> logs;
  bool replace_descriptor = false;
  const OVRenPySDL1DriverDescriptorV1 *descriptor = nullptr;  // answered while replace_descriptor
  int descriptor_calls = 0;
};
RuntimeRecord &runtime_record();
// The layer's own descriptor, past the replacement.
extern "C" const OVRenPySDL1DriverDescriptorV1 *__real_OVRenPySDL1ExactDriverDescriptor(void);

#endif

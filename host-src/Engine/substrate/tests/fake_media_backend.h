// A media backend for the runtime's tests: every handler counts its calls, answers what the test
// set, and records what it was given last. Named "media-backend-test" unless the test renames it.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "ov_renpy/media_backend.h"

namespace fake_backend {

constexpr const char *kName = "media-backend-test";
constexpr uint32_t kCapabilities = 3;

struct Results {
  int check_version = 0;
  int bind = 0;
  int unbind = 0;
  int send_input = 0;
  int send_text = 0;
  int send_extended_input = 0;
  int forward_lifecycle = 0;
};

struct Calls {
  std::atomic<int> check_version{0}, bind{0}, unbind{0}, update_geometry{0}, forward_lifecycle{0},
      send_input{0}, send_text{0}, request_stop{0}, send_extended_input{0};
  void *bound_view = nullptr;
  std::vector<uint32_t> input_types;
  uint32_t last_lifecycle = 0;
};

Results &results();
Calls &calls();

// The backend's record (static storage; the test may edit it before create).
OVRenPyMediaBackendV1 &record();

}  // namespace fake_backend

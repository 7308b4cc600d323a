// A media backend for the session runner's tests that records, in order, the per-session handlers
// the runner calls ("configure_audio_policy(<flags>)", "begin_main_loop", "end_main_loop(<status>)"),
// answers what the test set, and can run a test's check inside end_main_loop. Named
// "media-backend-test", the backend the fake module set requires.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ov_renpy/media_backend.h"

namespace recording_backend {

struct Script {
  int configure_audio_policy = 0;
  int begin_main_loop = 0;
  // The final status end_main_loop answers; by default the status it was given.
  std::optional<int> end_main_loop;
  // Runs inside end_main_loop, before it answers.
  std::function<void(RenPyRuntime *)> on_end_main_loop;
};

Script &script();
// The handlers called so far, engine main thread.
std::vector<std::string> &calls();

// The backend's record (static storage).
const OVRenPyMediaBackendV1 &record();

}  // namespace recording_backend

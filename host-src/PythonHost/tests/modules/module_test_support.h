// One embedded interpreter per test process with both modules registered the way the runtime's
// module registration does it, the recording host bridge bound and this thread as the engine
// thread. Python snippets see the modules as `c` (control) and `p` (platform), and `host`, a small
// module through which Python threads change what the recording bridge answers.
#pragma once

#include <Python.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "recording_host_bridge.h"

#define OV_PASTE_(a, b) a##_##b
#define OV_PASTE(a, b) OV_PASTE_(a, b)

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // The repr of the expression's value, or "Type: message" when it raised (the error is cleared).
  std::string eval(const std::string &expression);
  // Runs statements; "" on success, else "Type: message".
  std::string run(const std::string &statements);

  static recording_bridge::HostRecord &host() { return recording_bridge::record(); }
};

// What the stand-ins of the SDL 2 backend's viewport report, the SDL 3 host hooks and (in the
// Python 2 build) the SDL 1.2 layer saw; sdl1_audio_inits is how often the SDL 1.2 core's audio
// subsystem counts as initialised.
struct ViewportReports {
  std::vector<std::array<int, 6>> sdl1, sdl2, sdl3;
  int sdl3_audio_resets = 0;
  int sdl1_audio_inits = 0, sdl1_audio_quits = 0;
};
ViewportReports &viewport_reports();

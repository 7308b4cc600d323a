// A whole session through a real substrate, its real SDL 2 backend, its own native module set and
// a real interpreter: the staged Python home, the stand-in adapters and the stand-in engine, with
// the fake host bridge and a fresh session tree per case (one process per case: the interpreter
// and the module set binding are process-wide).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "substrate_test_support.h"

// The module set's media clean-up as the runner calls it, with what the test scripted.
struct TeardownProbe {
  int calls = 0;
  int answer = 0;                      // non-zero replaces the set's own answer, after it ran
  bool audio_was_initialised = false;  // SDL's audio subsystem when the clean-up ran
};
TeardownProbe &teardown_probe();

class PythonSessionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the game's ovscript.json with these steps (JSON objects).
  void write_game(const std::vector<std::string> &steps);
  // Binds the set, creates the runtime with these flags, starts it and runs the runner task.
  RenPyRuntime *run_session(uint32_t flags = 0);
  // Destroys the runtime and runs the main queue until it is freed.
  void destroy_and_free(RenPyRuntime *rt);

  std::vector<std::vector<uint64_t>> states();
  std::vector<HostEvent> since_last_session(HostEvent::Kind kind);
  std::string log_text();  // the engine's log.txt, empty when absent

  LoadedSubstrate lib;
  const OVRenPyRuntimeApiV1 *api = nullptr;
  const OVRenPySubstrateSeamsV1 *seams = nullptr;
  CallbackRecorder recorder;
  size_t first_event = 0;
  int host_view = 0;
  std::filesystem::path tree;
  std::string game, saves, container, cache, logs, temporary, engine_library, substrate_root;
};

// Loads the substrate under test the way the engine bridge does (dlopen with RTLD_LOCAL, then the
// init entry and the tables) and gives the runtime tests a fixture: the fake bridge bound with the
// test thread as the engine thread, the fake backend as the only candidate, the fake module set
// bound, recorded host callbacks and a replaceable session runner.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ov_renpy/substrate.h"
#include "substrate_seams.h"

// Suites carry the ABI so that both substrates' tests can sit side by side in ctest.
#define OV_PASTE_(a, b) a##_##b
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define OV_ABI_SUITE(name) OV_PASTE(name, OV_TEST_ABI_TAG)

struct LoadedSubstrate {
  void *handle = nullptr;
  OVRenPyAndroidSubstrateInitFn init = nullptr;
  OVRenPySubstrateDescriptorAccessor descriptor = nullptr;
  const OVRenPySubstrateSeamsV1 *seams = nullptr;
};

// Fails the test (fatally) when the library or one of its entries cannot be found.
void load_substrate(LoadedSubstrate *out, int extra_dlopen_flags = 0);

// One host callback as the worker delivered it.
struct HostEvent {
  enum Kind { kState, kLog, kInteraction, kStartup, kGameProgress } kind;
  uint64_t v[5];
  std::string text;
  std::thread::id thread;
};

// Records every callback; events() waits for the worker to go idle first.
class CallbackRecorder {
 public:
  OVRenPyRuntimeHostCallbacksV1 callbacks(uint32_t size = sizeof(OVRenPyRuntimeHostCallbacksV1));
  std::vector<HostEvent> events();
  std::vector<HostEvent> events_of(HostEvent::Kind kind);
  // What was delivered until now, without waiting for the worker.
  std::vector<HostEvent> delivered_so_far();
  void add(HostEvent event);
  // Runs inside the next state callback, on the worker (once).
  void set_on_next_state(std::function<void()> action);
  std::function<void()> take_on_next_state();

 private:
  std::mutex mutex_;
  std::vector<HostEvent> events_;
  std::function<void()> on_next_state_;
};

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Fills valid create parameters with the fixture's host view.
  OVRenPyRuntimeCreateParamsV1 params();
  // Binds the fake set through the API (answers its status).
  int bind_set();
  // create with params() and the recorder's callbacks; fails the test unless it answers 0.
  RenPyRuntime *create_runtime();
  // create + start + the runner task run, leaving the runtime in state 2 with the runner active.
  RenPyRuntime *started_runtime();
  // ... and moved on to state 3.
  RenPyRuntime *running_runtime();
  // Destroys, runs what the main queue holds, and checks the process slot is empty.
  void destroy_and_free(RenPyRuntime *rt);

  static void run_script(RenPyRuntime *rt);

  LoadedSubstrate lib;
  const OVRenPyRuntimeApiV1 *api = nullptr;
  const OVRenPySubstrateSeamsV1 *seams = nullptr;
  CallbackRecorder recorder;
  int host_view = 0;
  // What the replaced session runner does; by default it marks itself active and returns.
  static std::function<void(RenPyRuntime *)> runner;
};

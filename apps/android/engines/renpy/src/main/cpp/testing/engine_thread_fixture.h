// The test's thread as the engine thread, a prepared Session (the current one) with a runtime
// stand-in on request, and the engine's drain of queued tasks.
#ifndef OV_BRIDGE_ENGINE_THREAD_FIXTURE_H
#define OV_BRIDGE_ENGINE_THREAD_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "queues/engine_queues.h"
#include "testing/bridge_test_support.h"
#include "testing/recording_runtime.h"

// Runtime: a stand-in whose static install(Session &) gives a session its runtime and api.
template <class Runtime>
class EngineThreadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    ov_renpy_android_register_main_thread(nullptr);
  }

  // Without the runtime, queued tasks find none and do nothing.
  std::shared_ptr<ov_bridge::Session> prepare() { return bridge_test::prepareSession(dir_.path()); }

  std::shared_ptr<ov_bridge::Session> prepareWithRuntime() {
    auto session = prepare();
    if (session != nullptr) Runtime::install(*session);
    return session;
  }

  // What the engine thread does between bytecodes: runs every task queued so far.
  static void runEngineTasks() { ov_renpy_android_drain_main_tasks(); }

  bridge_test::TempDir dir_;
};

// With the runtime that logs every call in order.
using EngineThreadTest = EngineThreadFixture<bridge_test::RecordingRuntime>;

#endif

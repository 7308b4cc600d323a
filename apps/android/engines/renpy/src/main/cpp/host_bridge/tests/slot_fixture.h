// A prepared Session and the test's thread as the engine thread; the runtime stand-in is
// installed on request.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "queues/engine_queues.h"
#include "testing/bridge_test_support.h"
#include "testing/bridge_testing.h"

class SessionSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    ov_renpy_android_register_main_thread(nullptr);
  }

  std::shared_ptr<ov_bridge::Session> prepare() { return bridge_test::prepareSession(dir_.path()); }

  std::shared_ptr<ov_bridge::Session> prepareWithRuntime() {
    auto session = prepare();
    bridge_test::FakeRuntime::install(*session);
    return session;
  }

  bridge_test::TempDir dir_;
};

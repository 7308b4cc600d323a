// A prepared Session (the current one) and the host callbacks record create would get for it.
#ifndef OV_BRIDGE_PREPARED_SESSION_FIXTURE_H
#define OV_BRIDGE_PREPARED_SESSION_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "testing/bridge_test_support.h"
#include "testing/snapshot_testing.h"

class PreparedSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    session_ = bridge_test::prepareSession(dir_.path());
    ASSERT_NE(session_, nullptr);
    ov_renpy_bridge_testing_fill_runtime_host_callbacks(*session_, callbacks_);
  }

  bridge_test::TempDir dir_;
  std::shared_ptr<ov_bridge::Session> session_;
  OVRenPyRuntimeHostCallbacksV1 callbacks_{};
};

#endif

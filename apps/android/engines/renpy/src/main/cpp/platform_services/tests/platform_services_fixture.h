// A JVM with the platform stand-ins (JNI misuse aborts it), the bridge's cache filled from it, and
// the services stand-in reset. Every check ends by asserting that no Java exception was left
// pending on the test's thread.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "ov_jvm/jvm_harness.h"
#include "ov_jvm/platform_services.h"
#include "platform_services/platform_services.h"

class PlatformUpcallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ov::jvm::JvmOptions options;
    options.checkJni = true;
    env_ = ov::jvm::start(options);
    cachePlatformServices(ov::jvm::vm(), env_);
    ov::jvm::services::reset();
  }

  void TearDown() override { EXPECT_FALSE(env_->ExceptionCheck()) << "a Java exception was left pending"; }

  static std::vector<std::string> calls() { return ov::jvm::services::calls(); }

  JNIEnv *env_ = nullptr;
};

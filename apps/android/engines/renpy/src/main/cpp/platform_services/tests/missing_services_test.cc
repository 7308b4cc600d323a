// Up-calls when the application's platform services cannot be reached: the class is absent from
// the class path, or the cache was never filled.
#include <gtest/gtest.h>

#include "ov_jvm/jvm_harness.h"
#include "platform_services/platform_services.h"
#include "upcall_cases.h"

namespace {

class PlatformUpcallWithoutServicesClass : public ::testing::TestWithParam<UpcallCase> {
 protected:
  void SetUp() override {
    ov::jvm::JvmOptions options;
    options.checkJni = true;
    options.withPlatformServices = false;
    env_ = ov::jvm::start(options);
    cachePlatformServices(ov::jvm::vm(), env_);
  }
  JNIEnv *env_ = nullptr;
};

TEST_P(PlatformUpcallWithoutServicesClass, AnswersItsDefault) {
  EXPECT_EQ(GetParam().call(), GetParam().fallback);
  EXPECT_FALSE(env_->ExceptionCheck());
}

INSTANTIATE_TEST_SUITE_P(EverySlot, PlatformUpcallWithoutServicesClass, ::testing::ValuesIn(everyUpcall()),
                         UpcallCaseName());

class PlatformUpcallBeforeTheCache : public ::testing::TestWithParam<UpcallCase> {};

TEST_P(PlatformUpcallBeforeTheCache, AnswersItsDefault) {
  EXPECT_EQ(GetParam().call(), GetParam().fallback);
}

INSTANTIATE_TEST_SUITE_P(EverySlot, PlatformUpcallBeforeTheCache, ::testing::ValuesIn(everyUpcall()),
                         UpcallCaseName());

}  // namespace

// The dialog entry point when Java's platform services cannot be reached.
#include <gtest/gtest.h>

#include "dialog/game_dialog.h"
#include "ov_jvm/jvm_harness.h"
#include "platform_services/platform_services.h"

namespace {

TEST(GameDialogWithoutServicesClass, EveryCallFailsWithTheEmptyString) {
  ov::jvm::JvmOptions options;
  options.checkJni = true;
  options.withPlatformServices = false;
  JNIEnv *env = ov::jvm::start(options);
  cachePlatformServices(ov::jvm::vm(), env);
  // The second round shows that a first failed call leaves nothing behind that changes the next
  // one's outcome.
  for (int i = 0; i < 2; ++i) {
    // Starts non-empty, so the empty string below proves that the failing call wrote its NUL.
    char out[8] = "unset";
    EXPECT_EQ(ov_renpy_android_dialog("{\"kind\":\"notify\"}", out, sizeof out), -1);
    EXPECT_STREQ(out, "");
  }
  EXPECT_FALSE(env->ExceptionCheck());
}

// This test starts no JVM and caches nothing itself; the arguments are valid, so the failure comes
// after the buffer was emptied.
TEST(GameDialogBeforeTheCache, FailsWithTheEmptyString) {
  char out[8] = "unset";
  EXPECT_EQ(ov_renpy_android_dialog("{}", out, sizeof out), -1);
  EXPECT_STREQ(out, "");
}

}  // namespace

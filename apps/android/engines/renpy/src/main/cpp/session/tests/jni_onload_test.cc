// What loading the library into the Java VM sets up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "ov_jvm/platform_services.h"
#include "platform_services/platform_services.h"
#include "testing/bridge_test_support.h"

namespace {

TEST(JniOnLoadTest, SetsTheAudioDriverWhenUnset) {
  // JNI_OnLoad calls setenv without overwriting, so a value left in the environment would hide the
  // default.
  unsetenv("SDL_AUDIODRIVER");
  bridge_test::loadBridge();
  ASSERT_NE(getenv("SDL_AUDIODRIVER"), nullptr);
  EXPECT_STREQ(getenv("SDL_AUDIODRIVER"), "aaudio,openslES");
}

TEST(JniOnLoadTest, KeepsAnAudioDriverAlreadySet) {
  // Set before the load, since that is when JNI_OnLoad decides whether to keep it.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  bridge_test::loadBridge();
  EXPECT_STREQ(getenv("SDL_AUDIODRIVER"), "dummy");
}

TEST(JniOnLoadTest, CachesThePlatformServicesForTheUpCalls) {
  bridge_test::loadBridge();
  ov::jvm::services::reset();
  // Answered only after the load, so 320.0 must come from a later up-call through the cached
  // services.
  ov::jvm::services::answerDouble("displayDpi", 320.0);
  EXPECT_EQ(ov_renpy_android_display_dpi(), 320.0);
}

}  // namespace

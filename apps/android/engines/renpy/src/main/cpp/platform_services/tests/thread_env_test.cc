// Up-calls from threads the Java VM does not know, and the per-thread result strings.
#include <string>
#include <thread>

#include "platform_services/platform_services.h"
#include "platform_services_fixture.h"

namespace services = ov::jvm::services;

namespace {

// GetEnv only reports on the calling thread and never attaches it, so asking does not disturb what
// the tests measure.
jint envStatus() {
  JNIEnv *env = nullptr;
  return ov::jvm::vm()->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6);
}

TEST_F(PlatformUpcallTest, NativeThreadIsAttachedForOneCallOnly) {
  // The default for activityPaused is 0, so an answer of 1 can only have come from Java.
  services::answerBool("activityPaused", true);
  services::throwOn("isSpeaking", "thrown by the test");
  // These start at the opposite of what is expected, so a value the thread never wrote fails the
  // checks.
  jint before = JNI_OK, after = JNI_OK, afterThrow = JNI_OK;
  int paused = -1, speaking = -1;
  std::thread native([&] {
    before = envStatus();
    paused = ov_renpy_android_activity_paused();
    after = envStatus();
    // This call throws in Java, which tests that the thread is detached on the failing path as
    // well.
    speaking = ov_renpy_android_is_speaking();
    afterThrow = envStatus();
  });
  native.join();
  EXPECT_EQ(before, JNI_EDETACHED);
  EXPECT_EQ(paused, 1) << "the call did not reach Java";
  EXPECT_EQ(after, JNI_EDETACHED);
  EXPECT_EQ(speaking, 0);
  EXPECT_EQ(afterThrow, JNI_EDETACHED);
  EXPECT_EQ(calls(), (std::vector<std::string>{"activityPaused()", "isSpeaking()"}));
}

TEST_F(PlatformUpcallTest, ThreadAttachedBeforeTheCallStaysAttached) {
  // Starts detached: if the attach below fails, ASSERT_EQ returns from the lambda only, and the
  // check after the join still sees the wrong value.
  jint after = JNI_EDETACHED;
  std::thread native([&] {
    JNIEnv *env = nullptr;
    ASSERT_EQ(ov::jvm::vm()->AttachCurrentThread(reinterpret_cast<void **>(&env), nullptr), JNI_OK);
    ov_renpy_android_first_frame();
    after = envStatus();
    // JNI requires a thread that attached itself to detach before it exits.
    ov::jvm::vm()->DetachCurrentThread();
  });
  native.join();
  EXPECT_EQ(after, JNI_OK);
  EXPECT_EQ(calls(), std::vector<std::string>{"firstFrame()"});
}

TEST_F(PlatformUpcallTest, ReturnedStringsBelongToTheCallingThreadAndSlot) {
  services::answerText("preferredLocale", "fr-FR");
  services::answerText("videoError", "codec missing");
  // The raw pointers are kept, not copied, so that a later write into the same storage by the
  // other thread or the other slot would show in the final checks.
  const char *locale = ov_renpy_android_preferred_locale();
  const char *error = ov_renpy_android_video_error(1);

  services::answerText("preferredLocale", "de-DE");
  services::answerText("videoError", "file truncated");
  std::string otherLocale, otherError;
  std::thread other([&] {
    // Copied into std::string inside the thread, because the returned text belongs to that thread
    // and must not be read through its pointer after the thread ends.
    otherLocale = ov_renpy_android_preferred_locale();
    otherError = ov_renpy_android_video_error(1);
  });
  other.join();

  EXPECT_EQ(otherLocale, "de-DE");
  EXPECT_EQ(otherError, "file truncated");
  EXPECT_STREQ(locale, "fr-FR");
  EXPECT_STREQ(error, "codec missing");
}

// A native running on a Java thread may call up with its own exception pending: Java cannot be
// called then, and that exception is the native's to report.
TEST_F(PlatformUpcallTest, ExceptionAlreadyPendingIsLeftAloneAndJavaNotCalled) {
  ov::jvm::LocalRef<jclass> type(env_, ov::jvm::findClass(env_, "java/lang/IllegalStateException"));
  ASSERT_EQ(env_->ThrowNew(type, "the caller's own"), 0);
  // 1 is the default for focus, and "en" below is the default for the locale.
  EXPECT_EQ(ov_renpy_android_activity_focused(), 1);
  EXPECT_STREQ(ov_renpy_android_preferred_locale(), "en");
  // The exception must still be the caller's own, with its type and message intact. It is taken
  // here because TearDown fails on one left pending.
  EXPECT_EQ(ov::jvm::takeException(env_), "java.lang.IllegalStateException: the caller's own");
  EXPECT_TRUE(calls().empty());
}

}  // namespace

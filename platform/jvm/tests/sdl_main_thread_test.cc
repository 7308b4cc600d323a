// SdlMainThread plays SDL's Android activity: it must run a library's SDL_main on a Java thread of
// its own with SDL's argv, hand back its result, and answer -1 when there is nothing to run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ov_jvm/jvm_harness.h"
#include "test_sdl_main.h"

namespace {

using ov::jvm::LocalRef;

constexpr const char *kThreadClass = "com/nurv/orvale/platform/SdlMainThread";

// Runs `function` of `library` through SdlMainThread and answers its result. A null library,
// function or argument list is passed to Java as null.
int runThroughSdlMainThread(const char *library, const char *function, const std::vector<std::string> *arguments) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> type(env, ov::jvm::findClass(env, kThreadClass));
  jmethodID init = env->GetMethodID(type, "<init>", "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)V");
  jmethodID start = env->GetMethodID(type, "start", "()V");
  jmethodID join = env->GetMethodID(type, "join", "(J)Z");
  jmethodID result = env->GetMethodID(type, "result", "()I");
  ov::jvm::throwIfException(env, "SdlMainThread methods");

  LocalRef<jstring> libraryText(env, library ? ov::jvm::newString(env, library) : nullptr);
  LocalRef<jstring> functionText(env, function ? ov::jvm::newString(env, function) : nullptr);
  LocalRef<jclass> stringClass(env, ov::jvm::findClass(env, "java/lang/String"));
  LocalRef<jobjectArray> argumentArray(
      env, arguments ? env->NewObjectArray(static_cast<jsize>(arguments->size()), stringClass, nullptr) : nullptr);
  for (size_t i = 0; arguments && i < arguments->size(); ++i) {
    LocalRef<jstring> argument(env, ov::jvm::newString(env, (*arguments)[i]));
    env->SetObjectArrayElement(argumentArray, static_cast<jsize>(i), argument);
  }
  LocalRef<jobject> thread(env, env->NewObject(type, init, libraryText.get(), functionText.get(), argumentArray.get()));
  ov::jvm::throwIfException(env, "new SdlMainThread");
  env->CallVoidMethod(thread, start);
  ov::jvm::throwIfException(env, "SdlMainThread.start");
  jboolean ended = env->CallBooleanMethod(thread, join, static_cast<jlong>(60000));
  ov::jvm::throwIfException(env, "SdlMainThread.join");
  if (!ended) throw std::runtime_error("SDLThread did not end within 60 s");
  jint status = env->CallIntMethod(thread, result);
  ov::jvm::throwIfException(env, "SdlMainThread.result");
  return status;
}

TEST(SdlMainThread, RunsSdlMainOnAJavaThreadWithSdlArgv) {
  std::vector<std::string> arguments = {"one", "two words", ""};
  EXPECT_EQ(runThroughSdlMainThread(OV_TEST_SDL_MAIN_LIBRARY, "SDL_main", &arguments), 7);

  TestSdlMainCall call = ovTestSdlMainCall();
  EXPECT_EQ(call.calls, 1);
  EXPECT_EQ(call.argv, (std::vector<std::string>{"app_process", "one", "two words", ""}));
  EXPECT_TRUE(call.argvNullTerminated);
  EXPECT_TRUE(call.onJavaThread);
  EXPECT_NE(call.thread, std::this_thread::get_id());
}

TEST(SdlMainThread, NoArgumentsGiveArgvOfOne) {
  EXPECT_EQ(runThroughSdlMainThread(OV_TEST_SDL_MAIN_LIBRARY, "SDL_main", nullptr), 7);
  TestSdlMainCall call = ovTestSdlMainCall();
  EXPECT_EQ(call.argv, std::vector<std::string>{"app_process"});
  EXPECT_TRUE(call.argvNullTerminated);
}

struct MissingCase {
  const char *name;
  const char *library;
  const char *function;
};

// Names the row in test output (and in the ctest name).
void PrintTo(const MissingCase &row, std::ostream *out) { *out << row.name; }

class SdlMainThreadMissing : public testing::TestWithParam<MissingCase> {};

TEST_P(SdlMainThreadMissing, AnswersMinusOneWithoutCalling) {
  const MissingCase &row = GetParam();
  std::vector<std::string> arguments = {"x"};
  EXPECT_EQ(runThroughSdlMainThread(row.library, row.function, &arguments), -1);
  EXPECT_EQ(ovTestSdlMainCall().calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SdlMainThreadMissing,
    testing::Values(MissingCase{"NoSuchLibrary", "/nonexistent/libnothing.so", "SDL_main"},
                    MissingCase{"NoSuchFunction", OV_TEST_SDL_MAIN_LIBRARY, "SDL_main_missing"},
                    MissingCase{"NullLibrary", nullptr, "SDL_main"},
                    MissingCase{"NullFunction", OV_TEST_SDL_MAIN_LIBRARY, nullptr}));

// The activity's library gives focus only through SDL's focus queries; loaded after SDL's library
// (an application that loads the engine first), its focus change says that it cannot.
TEST(SdlMainThread, AWindowFocusChangeSaysWhenSdlsQueriesComeFirst) {
  ASSERT_NE(dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
  JNIEnv *env = ov::jvm::env();  // loads the activity's library after SDL's
  LocalRef<jclass> type(env, ov::jvm::findClass(env, kThreadClass));
  jmethodID changed = env->GetStaticMethodID(type, "windowFocusChanged", "(Z)Z");
  ov::jvm::throwIfException(env, "SdlMainThread.windowFocusChanged");
  EXPECT_FALSE(env->CallStaticBooleanMethod(type, changed, JNI_TRUE));
  ov::jvm::throwIfException(env, "SdlMainThread.windowFocusChanged");
}

}  // namespace

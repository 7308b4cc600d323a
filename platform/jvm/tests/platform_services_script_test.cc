// The RenPyPlatformServices stand-in as bridge tests drive it: defaults a phone would give,
// scripted answers (null included), the call log, the throw switch and the refusal of scripts
// that could never be answered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "ov_jvm/jvm_harness.h"
#include "ov_jvm/platform_services.h"

namespace {

using ov::jvm::LocalRef;
namespace services = ov::jvm::services;

constexpr const char *kServices = "com/nurv/orvale/engine/renpy/RenPyPlatformServices";

// Calls a static method of RenPyPlatformServices with JNI as the bridge would and renders the
// answer as text: true/false, numbers, "quoted" strings, null, or void. A thrown exception
// renders as "threw <class>: <message>".
std::string call(const char *method, const char *signature, const std::vector<jvalue> &arguments = {}) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> type(env, ov::jvm::findClass(env, kServices));
  jmethodID id = env->GetStaticMethodID(type, method, signature);
  ov::jvm::throwIfException(env, method);
  const jvalue *args = arguments.data();
  std::ostringstream out;
  // The last character of a JNI signature tells the return type: "(J)I" ends in I, while
  // "()Ljava/lang/String;" ends in a semicolon and is mapped to L. L has no case of its own and so
  // reaches the default branch, which reads the result as a string.
  switch (std::string(signature).back() == ';' ? 'L' : std::string(signature).back()) {
    case 'Z': out << (env->CallStaticBooleanMethodA(type, id, args) ? "true" : "false"); break;
    case 'I': out << env->CallStaticIntMethodA(type, id, args); break;
    case 'J': out << env->CallStaticLongMethodA(type, id, args); break;
    case 'D': out << env->CallStaticDoubleMethodA(type, id, args); break;
    case 'V': env->CallStaticVoidMethodA(type, id, args); out << "void"; break;
    default: {
      LocalRef<jstring> text(env, static_cast<jstring>(env->CallStaticObjectMethodA(type, id, args)));
      // The exception check comes first because converting the text makes further JNI calls, which
      // are not allowed while an exception is pending.
      if (!env->ExceptionCheck()) out << (text.get() ? "\"" + ov::jvm::utf8(env, text) + "\"" : "null");
    }
  }
  // After a throw the primitive branches have already written a meaningless value to out; it is
  // dropped in favour of the exception text. Taking the exception also leaves the thread ready for
  // the next call.
  std::string thrown = ov::jvm::takeException(env);
  return thrown.empty() ? out.str() : "threw " + thrown;
}

// jvalue is a union, and brace initialisation would set its first member, the boolean, so the long
// member is assigned by name.
jvalue longValue(jlong value) {
  jvalue v;
  v.j = value;
  return v;
}

// The script is stored as a function so that it runs inside the test, between the two calls, and
// not while the table is built. The arguments in the rows are primitives, which need no JNI
// environment to create.
struct ScriptCase {
  const char *name;
  const char *method;
  const char *signature;
  std::vector<jvalue> arguments;
  std::string defaultAnswer;
  std::function<void()> script;
  std::string scriptedAnswer;
};

// Names the row in test output (and in the ctest name).
void PrintTo(const ScriptCase &row, std::ostream *out) { *out << row.name; }

class PlatformServicesScript : public testing::TestWithParam<ScriptCase> {};

// The first check needs a state with no script for this method. The last one proves that reset
// restores the default and also lifts a throw switch.
TEST_P(PlatformServicesScript, AnswersDefaultThenScript) {
  const ScriptCase &row = GetParam();
  EXPECT_EQ(call(row.method, row.signature, row.arguments), row.defaultAnswer);
  row.script();
  EXPECT_EQ(call(row.method, row.signature, row.arguments), row.scriptedAnswer);
  services::reset();
  EXPECT_EQ(call(row.method, row.signature, row.arguments), row.defaultAnswer);
}

// Expected strings follow call()'s rendering: text carries its own quotes, so "null" without
// quotes means a Java null. A double prints in the stream's default format, so 320.0 appears as
// "320". Handle 4 has not been created in these rows, hence the default state 0.
INSTANTIATE_TEST_SUITE_P(
    Methods, PlatformServicesScript,
    testing::Values(
        ScriptCase{"LocaleText", "preferredLocale", "()Ljava/lang/String;", {}, "\"en-US\"",
                   [] { services::answerText("preferredLocale", "fr-FR"); }, "\"fr-FR\""},
        ScriptCase{"LocaleNull", "preferredLocale", "()Ljava/lang/String;", {}, "\"en-US\"",
                   [] { services::answerNull("preferredLocale"); }, "null"},
        ScriptCase{"LocaleOutsideBmp", "preferredLocale", "()Ljava/lang/String;", {}, "\"en-US\"",
                   [] { services::answerText("preferredLocale", "x\xF0\x9F\x98\x80"); }, "\"x\xF0\x9F\x98\x80\""},
        ScriptCase{"DeviceIdiom", "deviceIdiom", "()I", {}, "0", [] { services::answerInt("deviceIdiom", 1); }, "1"},
        ScriptCase{"DisplayDpi", "displayDpi", "()D", {}, "320", [] { services::answerDouble("displayDpi", 0.5); },
                   "0.5"},
        ScriptCase{"ActivityFocused", "activityFocused", "()Z", {}, "true",
                   [] { services::answerBool("activityFocused", false); }, "false"},
        ScriptCase{"ActivityPaused", "activityPaused", "()Z", {}, "false",
                   [] { services::answerBool("activityPaused", true); }, "true"},
        ScriptCase{"IsSpeaking", "isSpeaking", "()Z", {}, "false", [] { services::answerBool("isSpeaking", true); },
                   "true"},
        ScriptCase{"VideoError", "videoError", "(J)Ljava/lang/String;", {longValue(4)}, "null",
                   [] { services::answerText("videoError", "decoder gave up"); }, "\"decoder gave up\""},
        ScriptCase{"VideoStateUnknownHandle", "videoState", "(J)I", {longValue(4)}, "0",
                   [] { services::answerInt("videoState", 2); }, "2"},
        ScriptCase{"ThrowSwitch", "isSpeaking", "()Z", {}, "false", [] { services::throwOn("isSpeaking", "boom"); },
                   "threw java.lang.RuntimeException: boom"},
        ScriptCase{"ThrowSwitchOnVoid", "firstFrame", "()V", {}, "void",
                   [] { services::throwOn("firstFrame", "no frame"); }, "threw java.lang.RuntimeException: no frame"}));

TEST(PlatformServicesLog, RecordsEveryCallWithItsArguments) {
  JNIEnv *env = ov::jvm::env();
  // The throwing call comes first to show that it is still logged and that the calls after it are
  // unaffected.
  services::throwOn("speak", "tts gone");
  LocalRef<jstring> hello(env, ov::jvm::newString(env, "h\xC3\xA9llo"));
  jvalue text;
  text.l = hello.get();
  jvalue cursor[3];
  // 0.5 and 0.25 are exact in binary, so their logged text carries no rounding digits.
  cursor[0].f = 0.5f;
  cursor[1].f = 0.25f;
  cursor[2].z = JNI_TRUE;
  std::vector<jvalue> viewport(6);
  const jint viewportValues[] = {1080, 1920, 0, 120, 1080, 1700};
  for (int i = 0; i < 6; ++i) viewport[i].i = viewportValues[i];

  EXPECT_EQ(call("speak", "(Ljava/lang/String;)Z", {text}), "threw java.lang.RuntimeException: tts gone");
  EXPECT_EQ(call("updateCursor", "(FFZ)V", {cursor[0], cursor[1], cursor[2]}), "void");
  EXPECT_EQ(call("reportViewport", "(IIIIII)V", viewport), "void");
  EXPECT_EQ(call("videoState", "(J)I", {longValue(3)}), "0");
  // Entries appear in call order with arguments rendered by type: strings quoted, booleans as
  // words. Scripting with throwOn adds no entry of its own.
  EXPECT_EQ(services::calls(), (std::vector<std::string>{"speak(\"h\xC3\xA9llo\")", "updateCursor(0.5, 0.25, true)",
                                                          "reportViewport(1080, 1920, 0, 120, 1080, 1700)",
                                                          "videoState(3)"}));
  services::clearCalls();
  EXPECT_TRUE(services::calls().empty());
}

TEST(PlatformServicesLog, KeepsEveryCallFromConcurrentNativeThreads) {
  constexpr int kThreads = 8;
  constexpr int kCallsEach = 200;
  // Brings the JVM up on this thread first, so the workers only attach to it and do not compete to
  // create it.
  ov::jvm::env();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kCallsEach; ++i) call("isSpeaking", "()Z");
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::vector<std::string> log = services::calls();
  // 8 threads with 200 calls each give 1600 entries. The size catches lost or extra entries, the
  // count below catches garbled ones.
  EXPECT_EQ(log.size(), static_cast<size_t>(kThreads * kCallsEach));
  EXPECT_EQ(std::count(log.begin(), log.end(), "isSpeaking()"), kThreads * kCallsEach);
}

struct RefusedScript {
  const char *name;
  std::function<void()> script;
};

// Names the row in test output (and in the ctest name).
void PrintTo(const RefusedScript &row, std::ostream *out) { *out << row.name; }

class PlatformServicesRefusal : public testing::TestWithParam<RefusedScript> {};

// A refusal must surface when the script is set, as a C++ exception naming the Java class, and
// must leave no Java exception pending.
TEST_P(PlatformServicesRefusal, ThrowsIllegalArgument) {
  try {
    GetParam().script();
    FAIL() << "the script was accepted";
  } catch (const std::runtime_error &error) {
    EXPECT_NE(std::string(error.what()).find("java.lang.IllegalArgumentException"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(ov::jvm::takeException(ov::jvm::env()), "");
}

// The answer has to match the method's return type exactly: displayDpi returns a double,
// videoCreate a long that an int does not satisfy, activityFocused a primitive that cannot be
// null, and firstFrame nothing at all. An unknown name is refused for answers and for throwOn
// alike.
INSTANTIATE_TEST_SUITE_P(
    Scripts, PlatformServicesRefusal,
    testing::Values(RefusedScript{"WrongType", [] { services::answerBool("displayDpi", true); }},
                    RefusedScript{"IntForLong", [] { services::answerInt("videoCreate", 1); }},
                    RefusedScript{"NullForBoolean", [] { services::answerNull("activityFocused"); }},
                    RefusedScript{"VoidMethod", [] { services::answerBool("firstFrame", true); }},
                    RefusedScript{"UnknownMethod", [] { services::answerInt("noSuchMethod", 1); }},
                    RefusedScript{"ThrowOnUnknown", [] { services::throwOn("noSuchMethod", "x"); }}));

// The default video side owns what videoCreate hands it until videoStop, as the bridge expects;
// a refused create leaves the descriptor with the caller.
class PlatformServicesVideo : public testing::Test {
 protected:
  void SetUp() override {
    env = ov::jvm::env();
    pfdType = ov::jvm::findClass(env, "android/os/ParcelFileDescriptor");
    fromFd = env->GetStaticMethodID(pfdType, "fromFd", "(I)Landroid/os/ParcelFileDescriptor;");
    isClosed = env->GetMethodID(pfdType, "isClosed", "()Z");
    ov::jvm::throwIfException(env, "ParcelFileDescriptor members");
    ASSERT_EQ(pipe(pipeFds), 0);
    descriptor = env->CallStaticObjectMethod(pfdType, fromFd, pipeFds[0]);
    ov::jvm::throwIfException(env, "fromFd");
  }
  void TearDown() override {
    close(pipeFds[0]);
    close(pipeFds[1]);
    env->DeleteLocalRef(descriptor);
    env->DeleteLocalRef(pfdType);
  }
  // The same descriptor object is passed each time, so descriptorClosed() afterwards tells what
  // the video side did with it.
  std::string create() {
    jvalue args[3];
    args[0].l = descriptor;
    args[1].j = 0;
    args[2].j = 4096;
    return call("videoCreate", "(Landroid/os/ParcelFileDescriptor;JJ)J", {args[0], args[1], args[2]});
  }
  bool descriptorClosed() {
    bool closed = env->CallBooleanMethod(descriptor, isClosed);
    ov::jvm::throwIfException(env, "isClosed");
    return closed;
  }

  // type and descriptor references here are plain local references, valid only on the thread that
  // ran SetUp and released by hand in TearDown.
  JNIEnv *env = nullptr;
  jclass pfdType = nullptr;
  jmethodID fromFd = nullptr, isClosed = nullptr;
  jobject descriptor = nullptr;
  int pipeFds[2] = {-1, -1};
};

// Handle 1 reports state 1 while held. After the stop it reports 0, the same answer as a handle
// that was never created.
TEST_F(PlatformServicesVideo, HeldUntilStop) {
  EXPECT_EQ(create(), "1");
  EXPECT_EQ(call("videoState", "(J)I", {longValue(1)}), "1");
  EXPECT_FALSE(descriptorClosed());
  EXPECT_EQ(call("videoStop", "(J)V", {longValue(1)}), "void");
  EXPECT_TRUE(descriptorClosed());
  EXPECT_EQ(call("videoState", "(J)I", {longValue(1)}), "0");
}

TEST_F(PlatformServicesVideo, RefusedCreateLeavesItWithTheCaller) {
  services::answerLong("videoCreate", 0);
  EXPECT_EQ(create(), "0");
  // Resetting before the check shows that a refused descriptor was not kept for closing later
  // either.
  services::reset();
  EXPECT_FALSE(descriptorClosed());
}

// No videoStop is called here, so the reset alone has to release the descriptor.
TEST_F(PlatformServicesVideo, ResetClosesHeldDescriptors) {
  EXPECT_EQ(create(), "1");
  services::reset();
  EXPECT_TRUE(descriptorClosed());
}

}  // namespace

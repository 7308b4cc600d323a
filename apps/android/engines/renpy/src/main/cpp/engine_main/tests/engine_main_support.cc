#include "engine_main_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "ov_jvm/jvm_harness.h"
#include "ov_platform/log_capture.h"
#include "testing/bridge_testing.h"
#include "testing/substrate_testing.h"

namespace engine_main_test {

using ov::jvm::LocalRef;

namespace {
constexpr char kThreadClass[] = "com/nurv/orvale/platform/SdlMainThread";
}

SdlMainRun::SdlMainRun() {
  JNIEnv *env = bridge_test::loadBridge();
  LocalRef<jclass> type(env, ov::jvm::findClass(env, kThreadClass));
  jmethodID init = env->GetMethodID(type, "<init>", "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)V");
  jmethodID start = env->GetMethodID(type, "start", "()V");
  ov::jvm::throwIfException(env, "SdlMainThread methods");
  LocalRef<jstring> library(env, ov::jvm::newString(env, bridge_test::testingLibraryPath()));
  LocalRef<jstring> function(env, ov::jvm::newString(env, "SDL_main"));
  // The null is the constructor's String array, so no arguments are passed along.
  LocalRef<jobject> thread(env, env->NewObject(type, init, library.get(), function.get(), nullptr));
  ov::jvm::throwIfException(env, "new SdlMainThread");
  // join() and the destructor use the thread object after this constructor's local references are
  // gone, so it needs a global one.
  thread_ = env->NewGlobalRef(thread);
  env->CallVoidMethod(thread_, start);
  ov::jvm::throwIfException(env, "SdlMainThread.start");
}

// Only drops the reference: it neither stops nor waits for the thread, so call join() first when
// SDL_main must be over.
SdlMainRun::~SdlMainRun() { ov::jvm::env()->DeleteGlobalRef(thread_); }

int SdlMainRun::join() {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> type(env, ov::jvm::findClass(env, kThreadClass));
  jmethodID join = env->GetMethodID(type, "join", "(J)Z");
  jmethodID result = env->GetMethodID(type, "result", "()I");
  // The cast matters because the arguments are variadic: the (J)Z signature reads a 64-bit long,
  // and a plain int literal would be passed as an int.
  const jboolean ended = env->CallBooleanMethod(thread_, join, static_cast<jlong>(60000));
  ov::jvm::throwIfException(env, "SdlMainThread.join");
  if (!ended) throw std::runtime_error("SDL_main did not return within 60 s");
  const jint status = env->CallIntMethod(thread_, result);
  ov::jvm::throwIfException(env, "SdlMainThread.result");
  return status;
}

int runSdlMain() {
  SdlMainRun run;
  return run.join();
}

std::shared_ptr<ov_bridge::Session> prepareWithRoots(const std::string &base, const std::string &setId) {
  bridge_test::loadBridge();
  bridge_test::PrepareCall call;
  call.roots = bridge_test::rootsBelow(base);
  for (const auto &root : *call.roots) mkdir(root->c_str(), 0700);
  call.setId = setId;
  EXPECT_EQ(bridge_test::callPrepare(call), "");
  // An SDL_main already waiting may have run this session to its end before prepare returned:
  // it then is the last one (finishing stores it there before it clears the current slot).
  std::shared_ptr<ov_bridge::Session> session = ov_renpy_bridge_testing_current_session();
  // The current slot has to be read before the last one; in the reverse order, a session finishing
  // between the two reads could be missed by both.
  return session != nullptr ? session : ov_renpy_bridge_testing_last_session();
}

// A null snapshot from Java comes back as an empty string.
std::string snapshotJson() {
  JNIEnv *env = bridge_test::loadBridge();
  LocalRef<jclass> nativeRenPy(env, ov::jvm::findClass(env, "com/nurv/orvale/engine/renpy/NativeRenPy"));
  jmethodID snapshot = env->GetStaticMethodID(nativeRenPy, "snapshot", "()Ljava/lang/String;");
  ov::jvm::throwIfException(env, "NativeRenPy.snapshot");
  LocalRef<jstring> json(env, static_cast<jstring>(env->CallStaticObjectMethod(nativeRenPy, snapshot)));
  ov::jvm::throwIfException(env, "NativeRenPy.snapshot()");
  if (json.get() == nullptr) return std::string();
  const char *chars = env->GetStringUTFChars(json, nullptr);
  std::string text = chars;
  env->ReleaseStringUTFChars(json, chars);
  return text;
}

std::vector<std::string> loggedTexts(int priority) {
  std::vector<std::string> texts;
  for (const auto &line : ov_platform::CapturedLogs()) {
    if (line.tag == "OVRenPy" && line.priority == priority) texts.push_back(line.text);
  }
  return texts;
}

// Matches the whole line, not a part: "state=6" does not find "interpreter returned state=6
// err=(none)".
bool logged(int priority, const std::string &text) {
  for (const std::string &line : loggedTexts(priority)) {
    if (line == text) return true;
  }
  return false;
}

void useFixtureSubstrate() { ov_renpy_bridge_testing_set_substrate_directory(OV_ENGINE_FIXTURE_DIRECTORY); }

// Reopening a library that is already loaded yields the same copy, so repeated calls reach one
// record and changes made through the reference persist between tests in the process.
EngineFixture &engineFixture() {
  const std::string path = std::string(OV_ENGINE_FIXTURE_DIRECTORY) + "/libvn_substrate_cp312.so";
  // Kept open: the record must outlive the test's use of it.
  void *handle = dlopen(path.c_str(), RTLD_NOW);
  if (handle == nullptr) throw std::runtime_error(dlerror());
  auto fixture = reinterpret_cast<EngineFixtureFn>(dlsym(handle, ENGINE_FIXTURE_SYMBOL));
  if (fixture == nullptr) throw std::runtime_error("the stand-in substrate has no record");
  return *fixture();
}

// Replaces any earlier content and writes the bytes unchanged; the parent directory must already
// exist.
void writeFile(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace engine_main_test

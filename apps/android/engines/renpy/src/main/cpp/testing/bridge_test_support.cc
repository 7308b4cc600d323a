/*
 * Drives the bridge's prepare natives from C++ and lets tests see what the bridge asks of a
 * runtime. loadBridge comes first, since the calls into Java use the JVM it starts; prepareSession
 * then builds roots, runs prepare and fetches the resulting session, into which FakeRuntime can be
 * installed. The fake's functions append to lists shared by the whole process, guarded by one
 * mutex and never cleared, so a test in a shared process has to allow for earlier entries. A
 * listener registered before main copies redirected output back when a test fails.
 */
#include "testing/bridge_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "ov_jvm/jvm_harness.h"
#include "testing/bridge_testing.h"

namespace bridge_test {
namespace {

using ov::jvm::LocalRef;

constexpr const char kNativeRenPy[] = "com/nurv/orvale/engine/renpy/NativeRenPy";

// Keeps a Java null apart from an empty string: std::nullopt gives null, "" gives a string of
// length 0. The caller owns the local reference.
jstring javaText(JNIEnv *env, const JavaText &text) {
  return text ? ov::jvm::newString(env, *text) : nullptr;
}

// Recorded calls of the runtime stand-in, from any thread.
std::mutex g_recordMutex;
std::vector<LifecycleCall> g_lifecycleCalls;
std::vector<std::thread::id> g_stopThreads;
// Only the address is used, as a non-null runtime pointer. The recording functions ignore it, so
// nothing reads the int through the wrong type.
int g_runtimeToken;

int recordStop(RenPyRuntime *) {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  g_stopThreads.push_back(std::this_thread::get_id());
  return 0;
}

// details must not be null. Its fields are copied under the lock, so the record does not depend on
// the caller's struct after the return.
int recordLifecycle(RenPyRuntime *, uint32_t type, const OVRenPyLifecycleDetailsV1 *details) {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  g_lifecycleCalls.push_back(LifecycleCall{type, details->value, details->detail});
  return 0;
}

// Value initialisation leaves every entry not set here null, so code under test may call just
// these two.
OVRenPyRuntimeApiV1 makeFakeApi() {
  OVRenPyRuntimeApiV1 api{};
  api.request_stop = recordStop;
  api.forward_lifecycle_with_details = recordLifecycle;
  return api;
}
const OVRenPyRuntimeApiV1 g_fakeApi = makeFakeApi();

// prepare sends the process's standard output and error to native-process.log in the session's
// log root, which the test removes with its roots: GoogleTest's own report of a failure lands
// there too. When a case fails while the output is redirected, what the file holds is copied to
// the output the process started with (the file stays readable through the descriptor).
class KeepRedirectedOutput : public testing::EmptyTestEventListener {
 public:
  // Duplicated while the object is built, before a test can call prepare. A later duplicate could
  // already point to the log file.
  KeepRedirectedOutput() : original_(dup(STDOUT_FILENO)) {}

  void OnTestEnd(const testing::TestInfo &info) override {
    if (original_ < 0 || info.result() == nullptr || !info.result()->Failed()) return;
    // Text still in the stdio buffers would be missing from the file when it is copied below.
    std::fflush(stdout);
    std::fflush(stderr);
    struct stat now, original;
    if (fstat(STDOUT_FILENO, &now) != 0 || fstat(original_, &original) != 0) return;
    // The same device and inode mean that standard output was not redirected, so the report is
    // already visible and copying it would repeat it.
    if (now.st_dev == original.st_dev && now.st_ino == original.st_ino) return;
    // Opening through /proc gives a new read-only descriptor that starts at offset 0. Descriptor 1
    // itself stands at its write position and may not be readable.
    const int log = open("/proc/self/fd/1", O_RDONLY | O_CLOEXEC);
    if (log < 0) return;
    dprintf(original_, "---- %s.%s: output sent to native-process.log ----\n", info.test_suite_name(), info.name());
    char buffer[8192];
    ssize_t got;
    while ((got = read(log, buffer, sizeof buffer)) > 0) {
      if (write(original_, buffer, static_cast<size_t>(got)) != got) break;
    }
    dprintf(original_, "---- end of native-process.log ----\n");
    close(log);
  }

 private:
  int original_;
};

// The initialiser runs before main, so no test program has to register the listener itself.
// GoogleTest takes ownership of the object.
const bool g_outputKept = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new KeepRedirectedOutput);
  return true;
}();

}  // namespace

JNIEnv *loadBridge() {
  static std::once_flag loaded;
  ov::jvm::JvmOptions options;
  options.checkJni = true;
  JNIEnv *env = ov::jvm::start(options);
  // Only the library load is limited to once; start runs on every call, because each thread needs
  // its own environment. If the load throws, call_once leaves the flag unset and the next call
  // tries again.
  std::call_once(loaded, [] { ov::jvm::loadLibrary(testingLibraryPath()); });
  return env;
}

const char *testingLibraryPath() { return OV_ENGINE_VN_TESTING_LIBRARY; }

std::string callPrepare(const PrepareCall &call) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> nativeRenPy(env, ov::jvm::findClass(env, kNativeRenPy));
  // Stays null when call.roots is empty, so the native gets a null array, which is a different
  // case from an array of length 0.
  jobjectArray roots = nullptr;
  if (call.roots) {
    LocalRef<jclass> stringClass(env, ov::jvm::findClass(env, "java/lang/String"));
    roots = env->NewObjectArray(static_cast<jsize>(call.roots->size()), stringClass, nullptr);
    ov::jvm::throwIfException(env, "roots array");
    for (size_t i = 0; i < call.roots->size(); ++i) {
      LocalRef<jstring> root(env, javaText(env, (*call.roots)[i]));
      env->SetObjectArrayElement(roots, static_cast<jsize>(i), root.get());
    }
  }
  LocalRef<jobjectArray> rootsRef(env, roots);
  LocalRef<jstring> abi(env, javaText(env, call.abi));
  LocalRef<jstring> setId(env, javaText(env, call.setId));
  LocalRef<jstring> features(env, javaText(env, call.features));
  LocalRef<jstring> variant(env, javaText(env, call.variant));
  if (call.withSubstrate) {
    // The two natives differ by the abi string after the roots. JNI takes the arguments as
    // varargs, so their order and types have to follow the signature text exactly; the C++
    // compiler does not check them.
    jmethodID method = env->GetStaticMethodID(
        nativeRenPy, "prepareWithSubstrate",
        "([Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;)V");
    ov::jvm::throwIfException(env, "NativeRenPy.prepareWithSubstrate");
    env->CallStaticVoidMethod(nativeRenPy, method, roots, abi.get(), setId.get(), call.configFlags,
                              call.platformBits, features.get(), variant.get());
  } else {
    jmethodID method = env->GetStaticMethodID(
        nativeRenPy, "prepare",
        "([Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;)V");
    ov::jvm::throwIfException(env, "NativeRenPy.prepare");
    env->CallStaticVoidMethod(nativeRenPy, method, roots, setId.get(), call.configFlags, call.platformBits,
                              features.get(), variant.get());
  }
  return ov::jvm::takeException(env);
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the buffer must be writable and path_ is
  // set only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "ov-bridge-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code does not throw for file system errors, which would end the
  // process if they left a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<JavaText> rootsBelow(const std::string &base) {
  // The native receives paths without labels, so their order carries the meaning. With base
  // "/tmp/a" the first root is "/tmp/a/game" and the tenth "/tmp/a/adapter".
  static const char *const kNames[] = {"game",  "saves", "renpy",     "container", "cache",
                                       "logs",  "tmp",   "substrate", "engine-lib", "adapter"};
  std::vector<JavaText> roots;
  for (const char *name : kNames) roots.emplace_back(base + "/" + name);
  return roots;
}

std::shared_ptr<ov_bridge::Session> prepareSession(const std::string &base) {
  PrepareCall call;
  call.roots = rootsBelow(base);
  const std::string thrown = callPrepare(call);
  // EXPECT lets the function go on to its return, so after an exception the caller still gets
  // whatever session is current, possibly null.
  EXPECT_EQ(thrown, "");
  return ov_renpy_bridge_testing_current_session();
}

void FakeRuntime::install(ov_bridge::Session &session) {
  // Both fields change under the session's lock, so a reader that holds it sees either the old
  // pair or the new one. They point to static objects, which the session must not free.
  std::lock_guard<std::mutex> lock(session.runtimeMutex);
  session.api = &g_fakeApi;
  session.runtime = reinterpret_cast<RenPyRuntime *>(&g_runtimeToken);
}

std::vector<LifecycleCall> FakeRuntime::lifecycleCalls() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  // Returns a copy made under the lock, so a test can inspect it while other threads go on
  // recording.
  return g_lifecycleCalls;
}

std::vector<std::thread::id> FakeRuntime::stopCallThreads() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  return g_stopThreads;
}

}  // namespace bridge_test

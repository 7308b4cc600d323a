// Shared by the bridge's tests: the process's JVM with the test variant of the bridge loaded, the
// prepare natives called from C++, temporary roots, and a runtime stand-in that records what the
// bridge asks of it.
#ifndef OV_BRIDGE_TEST_SUPPORT_H
#define OV_BRIDGE_TEST_SUPPORT_H

#include <jni.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "session/session.h"

namespace bridge_test {

// Creates the JVM (JNI misuse aborts it) and System.loads the test variant of the bridge into
// it, once per process; answers the calling thread's environment.
JNIEnv *loadBridge();
const char *testingLibraryPath();

// std::nullopt stands for a Java null.
using JavaText = std::optional<std::string>;

struct PrepareCall {
  std::optional<std::vector<JavaText>> roots;
  bool withSubstrate = false;  // prepareWithSubstrate with abi, else prepare
  JavaText abi;
  JavaText setId = std::string("renpy-8.5.4.26081701-cp312-android");
  int32_t configFlags = 0;
  int32_t platformBits = 0;
  JavaText features = std::string();
  JavaText variant;
};

// Calls the native from the calling thread. "" when it returned without an exception, else
// "<exception class>: <message>" (the exception is cleared).
std::string callPrepare(const PrepareCall &call);

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// Ten absolute roots below base, none of them created: a prepare with them redirects nothing.
std::vector<JavaText> rootsBelow(const std::string &base);

// Prepares with rootsBelow(base) and otherwise default settings; fails the test on an exception.
std::shared_ptr<ov_bridge::Session> prepareSession(const std::string &base);

struct LifecycleCall {
  uint32_t type;
  uint32_t value;
  uint64_t detail;
  bool operator==(const LifecycleCall &other) const {
    return type == other.type && value == other.value && detail == other.detail;
  }
  friend std::ostream &operator<<(std::ostream &out, const LifecycleCall &call) {
    return out << "{type " << call.type << ", value " << call.value << ", detail " << call.detail << "}";
  }
};

// A runtime stand-in for the Session: request_stop and forward_lifecycle_with_details record
// their calls (any thread); every other entry is absent.
class FakeRuntime {
 public:
  // Gives session the stand-in as runtime and api. Call on the engine thread.
  static void install(ov_bridge::Session &session);
  static std::vector<LifecycleCall> lifecycleCalls();
  static std::vector<std::thread::id> stopCallThreads();
};

}  // namespace bridge_test

#endif

// The process's one Java VM for tests, with the platform stand-in classes on its class path and
// their natives loaded. Created lazily on first use; a process can never create a second one, so
// every test that needs a fresh JVM runs in its own process (ov_add_gtest does that per case).
//
// Failures of the harness itself throw std::runtime_error; GoogleTest reports the text.
#pragma once

#include <jni.h>

#include <string>

namespace ov::jvm {

// Read only when the JVM is created.
struct JvmOptions {
  // -Xcheck:jni: JNI misuse aborts or warns, and a warning fails the running test case.
  bool checkJni = true;
  bool withPlatformServices = true;  // false: RenPyPlatformServices is absent from the class path
  bool operator==(const JvmOptions &other) const {
    return checkJni == other.checkJni && withPlatformServices == other.withPlatformServices;
  }
};

// Creates the JVM with these options and answers the calling thread's environment. Throws when
// the JVM already exists with other options.
JNIEnv *start(const JvmOptions &options);

// The calling thread's environment; creates the JVM with default options when there is none, and
// attaches a native thread, which is detached again when the thread exits.
JNIEnv *env();

// Null until the JVM exists.
JavaVM *vm();

// libengine_vn as built in this tree.
const char *engineBridgePath();

// System.load of an absolute path from Java code, so the library belongs to the application's
// class loader and JNI_OnLoad runs there. Throws with the Java exception's text.
void loadLibrary(const std::string &absolutePath);

// A local reference to a class by its JNI name ("com/nurv/orvale/engine/renpy/NativeRenPy").
// Throws when it cannot be found.
jclass findClass(JNIEnv *env, const char *name);

// "" when no exception is pending; otherwise "<class name>: <message>" (message "null" when it
// has none), and the exception is cleared.
std::string takeException(JNIEnv *env);

// Throws "<what>: <exception>" when an exception is pending, clearing it.
void throwIfException(JNIEnv *env, const std::string &what);

// Conversions through Java's own UTF-8 coder (String(byte[], "UTF-8") and getBytes("UTF-8")), so
// texts with NUL or outside the BMP arrive as Java sees them. newString answers a local reference.
jstring newString(JNIEnv *env, const std::string &utf8);
std::string utf8(JNIEnv *env, jstring text);

// Deletes a local reference when it goes out of scope.
template <typename T>
class LocalRef {
 public:
  LocalRef(JNIEnv *env, T ref) : env_(env), ref_(ref) {}
  ~LocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  LocalRef(const LocalRef &) = delete;
  LocalRef &operator=(const LocalRef &) = delete;
  T get() const { return ref_; }
  operator T() const { return ref_; }

 private:
  JNIEnv *env_;
  T ref_;
};

}  // namespace ov::jvm

// A JNI environment for the length of one call into Java, from any thread.
#ifndef OV_BRIDGE_SCOPED_JNI_ENV_H
#define OV_BRIDGE_SCOPED_JNI_ENV_H

#include <jni.h>

namespace platform_services {

// Uses the calling thread's environment when the cached Java VM knows the thread; otherwise
// attaches the thread and detaches it again on destruction, so a native thread is attached only
// for one call. env() is null without a cached VM or when the thread cannot be attached.
// Lives on the stack of the one thread that made it.
class ScopedJniEnv {
 public:
  ScopedJniEnv();
  ~ScopedJniEnv();
  ScopedJniEnv(const ScopedJniEnv &) = delete;
  ScopedJniEnv &operator=(const ScopedJniEnv &) = delete;

  JNIEnv *env() const { return env_; }

 private:
  JavaVM *vm_ = nullptr;
  JNIEnv *env_ = nullptr;
  bool attached_ = false;
};

}  // namespace platform_services

#endif

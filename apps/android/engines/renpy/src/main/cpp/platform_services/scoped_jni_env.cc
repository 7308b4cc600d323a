/*
 * Construction asks the cached VM for the thread's environment and attaches only if the thread is
 * detached; destruction undoes just that attachment.
 */
#include "platform_services/scoped_jni_env.h"

#include "platform_services/platform_services_cache.h"

namespace platform_services {
namespace {

// The invocation interface takes JNIEnv ** on Android and void ** in the desktop JDK.
struct EnvSlot {
  JNIEnv **env;
  operator JNIEnv **() const { return env; }
  operator void **() const { return reinterpret_cast<void **>(env); }
};

}  // namespace

ScopedJniEnv::ScopedJniEnv() : vm_(platformServicesCache().vm) {
  if (vm_ == nullptr) {
    return;
  }
  JNIEnv *env = nullptr;
  jint known = vm_->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6);
  if (known == JNI_OK) {
    env_ = env;
  } else if (known == JNI_EDETACHED && vm_->AttachCurrentThread(EnvSlot{&env}, nullptr) == JNI_OK) {
    env_ = env;
    // Set only by the scope that attached: a nested scope gets JNI_OK from GetEnv and leaves the
    // thread attached for the outer one.
    attached_ = true;
  }
}

ScopedJniEnv::~ScopedJniEnv() {
  if (attached_) {
    vm_->DetachCurrentThread();
  }
}

}  // namespace platform_services

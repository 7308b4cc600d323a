// The one way into the Java platform services: every up-call, and the game dialog, goes through
// callPlatformServices, so none can leave a Java exception pending or call Java without the class
// and its method.
#ifndef OV_BRIDGE_PLATFORM_UPCALL_H
#define OV_BRIDGE_PLATFORM_UPCALL_H

#include <jni.h>

#include <utility>

#include "platform_services/java_text.h"
#include "platform_services/platform_services_cache.h"
#include "platform_services/scoped_jni_env.h"

namespace platform_services {

using ServiceMethod = jmethodID PlatformServicesCache::*;

// Gives the calling thread an environment for the call, runs call(env, servicesClass, methodId)
// only when the environment, the class and the method are all there, and answers fallback when
// they are not or when call leaves a Java exception pending (which is cleared). call may check for
// exceptions itself between the JNI calls it makes; it must release its local references.
// A native of a Java thread that already has an exception pending gets fallback, and its
// exception stays: Java cannot be called then, and the exception is not ours to swallow.
template <typename Result, typename Call>
Result callPlatformServices(ServiceMethod method, Result fallback, Call &&call) {
  ScopedJniEnv scope;
  JNIEnv *env = scope.env();
  const PlatformServicesCache &cache = platformServicesCache();
  if (env == nullptr || cache.services == nullptr || cache.*method == nullptr || env->ExceptionCheck()) {
    return fallback;
  }
  Result result = std::forward<Call>(call)(env, cache.services, cache.*method);
  return clearPendingException(env) ? fallback : result;
}

// The same for calls without a result.
template <typename Call>
void callPlatformServices(ServiceMethod method, Call &&call) {
  callPlatformServices(method, false, [&](JNIEnv *env, jclass services, jmethodID id) {
    std::forward<Call>(call)(env, services, id);
    return true;
  });
}

}  // namespace platform_services

#endif

// Managed video playback on the Java side. Java gets its own duplicate of the caller's descriptor
// through ParcelFileDescriptor.fromFd and owns it once it answers a handle.
#include <cstdint>
#include <string>

#include "jni_support/local_ref.h"
#include "platform_services/platform_services.h"
#include "platform_services/platform_upcall.h"

using ov_bridge::LocalRef;
using platform_services::callPlatformServices;
using platform_services::clearPendingException;
using platform_services::PlatformServicesCache;

namespace {
constexpr char kDefaultVideoError[] = "Android video playback failed";
constexpr size_t kMaxVideoErrorBytes = 8192;

void closeQuietly(JNIEnv *env, jobject descriptor, jmethodID close) {
  env->CallVoidMethod(descriptor, close);
  env->ExceptionClear();
}
}  // namespace

int64_t ov_renpy_android_video_create(int fd, int64_t offset, int64_t length) {
  if (fd < 0 || offset < 0 || length <= 0) {
    return 0;
  }
  return callPlatformServices(
      &PlatformServicesCache::videoCreate, int64_t{0},
      [&](JNIEnv *env, jclass services, jmethodID create) -> int64_t {
        const PlatformServicesCache &cache = platform_services::platformServicesCache();
        if (cache.parcelFileDescriptor == nullptr || cache.fromFd == nullptr || cache.close == nullptr) {
          return 0;
        }
        LocalRef descriptor(
            env, env->CallStaticObjectMethod(cache.parcelFileDescriptor, cache.fromFd, static_cast<jint>(fd)));
        // Checked before the next JNI call, which must not run with fromFd's exception pending.
        if (clearPendingException(env) || descriptor.get() == nullptr) {
          return 0;
        }
        const jlong handle = env->CallStaticLongMethod(
            services, create, descriptor.get(), static_cast<jlong>(offset), static_cast<jlong>(length));
        const bool threw = clearPendingException(env);
        if (threw || handle <= 0) {
          // Java did not take the descriptor: close our duplicate here.
          closeQuietly(env, descriptor.get(), cache.close);
          return 0;
        }
        return static_cast<int64_t>(handle);
      });
}

int ov_renpy_android_video_state(int64_t handle) {
  if (handle < 0) {
    return -1;
  }
  const int state = callPlatformServices(
      &PlatformServicesCache::videoState, -1, [&](JNIEnv *env, jclass services, jmethodID id) {
        return static_cast<int>(env->CallStaticIntMethod(services, id, static_cast<jlong>(handle)));
      });
  return state >= -1 && state <= 1 ? state : -1;
}

const char *ov_renpy_android_video_error(int64_t handle) {
  // Owned by the calling thread; reset on every call so a failed call never answers an older text.
  static thread_local std::string error;
  error = kDefaultVideoError;
  if (handle < 0) {
    return error.c_str();
  }
  callPlatformServices(&PlatformServicesCache::videoError, [&](JNIEnv *env, jclass services, jmethodID id) {
    jobject answer = env->CallStaticObjectMethod(services, id, static_cast<jlong>(handle));
    if (!env->ExceptionCheck()) {
      platform_services::adoptJavaAnswer(env, answer, kMaxVideoErrorBytes, error);
    }
  });
  return error.c_str();
}

void ov_renpy_android_video_stop(int64_t handle) {
  if (handle < 0) {
    return;
  }
  callPlatformServices(&PlatformServicesCache::videoStop, [&](JNIEnv *env, jclass services, jmethodID id) {
    env->CallStaticVoidMethod(services, id, static_cast<jlong>(handle));
  });
}

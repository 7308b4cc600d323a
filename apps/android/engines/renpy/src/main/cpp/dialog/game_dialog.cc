/*
 * Passes a dialog request to Java's showGameDialog and copies the text answer into the caller's
 * buffer. Arguments and request size are checked before anything is written; then the buffer is
 * emptied, so each later failure can simply return -1. The Java work runs in a callback given to
 * callPlatformServices, which fills a local string that is copied out only on success.
 */
#include "dialog/game_dialog.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "jni_support/local_ref.h"
#include "platform_services/platform_upcall.h"
#include "session/java_utf8.h"

using platform_services::callPlatformServices;
using platform_services::PlatformServicesCache;

static_assert(std::is_same_v<decltype(&ov_renpy_android_dialog), OVRenPyAndroidDialogFn>,
              "the exported entry point has the type the dialog backend calls");

int ov_renpy_android_dialog(const char *request, char *out, size_t capacity) {
  if (request == nullptr || out == nullptr || capacity == 0) {
    return -1;
  }
  // Scanning stops one byte past the limit, enough to tell an oversized request without walking
  // all of it.
  const size_t length = strnlen(request, OV_RENPY_DIALOG_MAX_REQUEST + 1);
  if (length > OV_RENPY_DIALOG_MAX_REQUEST) {
    return -1;
  }
  out[0] = '\0';
  std::string reply;
  const bool answered = callPlatformServices(
      &PlatformServicesCache::showGameDialog, false, [&](JNIEnv *env, jclass services, jmethodID show) {
        ov_bridge::LocalRef text(env, platform_services::newJavaUtf8String(env, request, length));
        if (text.get() == nullptr) {
          return false;
        }
        ov_bridge::LocalRef answer(env, env->CallStaticObjectMethod(services, show, text.get()));
        if (answer.get() == nullptr || env->ExceptionCheck()) {
          return false;
        }
        // One byte is kept for the NUL: with capacity 1 the limit is 0, so only an empty reply
        // fits.
        return ov_bridge::readJavaUtf8(env, static_cast<jstring>(answer.get()), capacity - 1, reply);
      });
  if (!answered) {
    return -1;
  }
  std::memcpy(out, reply.data(), reply.size());
  out[reply.size()] = '\0';
  // At most capacity - 1 bytes, and a Java array's length fits an int.
  return static_cast<int>(reply.size());
}

// What the device is (locale, idiom, density) and what it does for the game (URLs, haptics,
// keeping the screen on).
#include <cstring>
#include <string>

#include "platform_services/platform_services.h"
#include "platform_services/platform_upcall.h"

using platform_services::callPlatformServices;
using platform_services::PlatformServicesCache;

namespace {
constexpr char kDefaultLocale[] = "en";
constexpr size_t kMaxLocaleBytes = 256;
constexpr double kDefaultDpi = 160.0;
constexpr double kMinDpi = 1.0;
constexpr double kMaxDpi = 10000.0;
}  // namespace

int ov_renpy_android_open_url(const char *url) {
  if (url == nullptr) {
    return 0;
  }
  return callPlatformServices(
      &PlatformServicesCache::openUrl, 0, [&](JNIEnv *env, jclass services, jmethodID open) {
        jstring target = platform_services::newJavaUtf8String(env, url, std::strlen(url));
        if (target == nullptr) {
          return 0;
        }
        const jboolean opened = env->CallStaticBooleanMethod(services, open, target);
        env->DeleteLocalRef(target);
        return opened ? 1 : 0;
      });
}

const char *ov_renpy_android_preferred_locale(void) {
  // Owned by the calling thread; reset on every call so a failed call never answers an older tag.
  static thread_local std::string locale;
  locale = kDefaultLocale;
  callPlatformServices(&PlatformServicesCache::preferredLocale,
                       [](JNIEnv *env, jclass services, jmethodID id) {
                         jobject answer = env->CallStaticObjectMethod(services, id);
                         if (!env->ExceptionCheck()) {
                           platform_services::adoptJavaAnswer(env, answer, kMaxLocaleBytes, locale);
                         }
                       });
  return locale.c_str();
}

int ov_renpy_android_device_idiom(void) {
  return callPlatformServices(&PlatformServicesCache::deviceIdiom, 0,
                              [](JNIEnv *env, jclass services, jmethodID id) {
                                return static_cast<int>(env->CallStaticIntMethod(services, id));
                              });
}

double ov_renpy_android_display_dpi(void) {
  const double dpi = callPlatformServices(
      &PlatformServicesCache::displayDpi, kDefaultDpi, [](JNIEnv *env, jclass services, jmethodID id) {
        return static_cast<double>(env->CallStaticDoubleMethod(services, id));
      });
  // Tested as the accepted range, so NaN fails it too: callers divide by the density.
  return dpi >= kMinDpi && dpi <= kMaxDpi ? dpi : kDefaultDpi;
}

int ov_renpy_android_haptic(double seconds) {
  return callPlatformServices(
      &PlatformServicesCache::haptic, 0, [&](JNIEnv *env, jclass services, jmethodID id) {
        return env->CallStaticBooleanMethod(services, id, static_cast<jdouble>(seconds)) ? 1 : 0;
      });
}

void ov_renpy_android_wakelock(int on) {
  callPlatformServices(&PlatformServicesCache::wakelock, [&](JNIEnv *env, jclass services, jmethodID id) {
    env->CallStaticVoidMethod(services, id, static_cast<jboolean>(on != 0));
  });
}

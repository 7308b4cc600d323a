#include "platform_services/platform_services_cache.h"

#include "platform_services/platform_services.h"

namespace platform_services {
namespace {

// Written once by the thread running JNI_OnLoad, before any reader exists; read-only afterwards,
// so no mutex.
PlatformServicesCache gCache;

struct StaticMethod {
  jmethodID PlatformServicesCache::*id;
  const char *name;
  const char *signature;
};

// In lookup order.
constexpr StaticMethod kServiceMethods[] = {
    {&PlatformServicesCache::showGameDialog, "showGameDialog", "(Ljava/lang/String;)Ljava/lang/String;"},
    {&PlatformServicesCache::openUrl, "openUrl", "(Ljava/lang/String;)Z"},
    {&PlatformServicesCache::speak, "speak", "(Ljava/lang/String;)Z"},
    {&PlatformServicesCache::stopSpeech, "stopSpeech", "()V"},
    {&PlatformServicesCache::preferredLocale, "preferredLocale", "()Ljava/lang/String;"},
    {&PlatformServicesCache::deviceIdiom, "deviceIdiom", "()I"},
    {&PlatformServicesCache::displayDpi, "displayDpi", "()D"},
    {&PlatformServicesCache::updateCursor, "updateCursor", "(FFZ)V"},
    {&PlatformServicesCache::setTextInput, "setTextInput", "(Z)Z"},
    {&PlatformServicesCache::reportViewport, "reportViewport", "(IIIIII)V"},
    {&PlatformServicesCache::activityFocused, "activityFocused", "()Z"},
    {&PlatformServicesCache::activityPaused, "activityPaused", "()Z"},
    {&PlatformServicesCache::isSpeaking, "isSpeaking", "()Z"},
    {&PlatformServicesCache::haptic, "haptic", "(D)Z"},
    {&PlatformServicesCache::firstFrame, "firstFrame", "()V"},
    {&PlatformServicesCache::wakelock, "wakelock", "(Z)V"},
    {&PlatformServicesCache::videoCreate, "videoCreate", "(Landroid/os/ParcelFileDescriptor;JJ)J"},
    {&PlatformServicesCache::videoState, "videoState", "(J)I"},
    {&PlatformServicesCache::videoError, "videoError", "(J)Ljava/lang/String;"},
    {&PlatformServicesCache::videoStop, "videoStop", "(J)V"},
};

// A global reference to the class, or null (with no exception pending) when it is missing.
jclass globalClass(JNIEnv *env, const char *name) {
  jclass local = env->FindClass(name);
  if (local == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (global == nullptr) {
    env->ExceptionClear();
  }
  return global;
}

// Null, with no exception pending, when the lookup fails.
jmethodID lookedUp(JNIEnv *env, jmethodID id) {
  if (id == nullptr) {
    env->ExceptionClear();
  }
  return id;
}

}  // namespace

const PlatformServicesCache &platformServicesCache() {
  return gCache;
}

}  // namespace platform_services

using platform_services::gCache;

void cachePlatformServices(JavaVM *vm, JNIEnv *env) {
  // Kept even when the lookups fail, so that the dialog and every up-call still get an
  // environment and answer their defaults.
  gCache.vm = vm;
  if (env == nullptr) {
    return;
  }
  gCache.services = platform_services::globalClass(env, "com/nurv/orvale/engine/renpy/RenPyPlatformServices");
  if (gCache.services == nullptr) {
    return;
  }
  for (const auto &method : platform_services::kServiceMethods) {
    gCache.*method.id = platform_services::lookedUp(
        env, env->GetStaticMethodID(gCache.services, method.name, method.signature));
  }
  gCache.parcelFileDescriptor = platform_services::globalClass(env, "android/os/ParcelFileDescriptor");
  if (gCache.parcelFileDescriptor != nullptr) {
    gCache.fromFd =
        platform_services::lookedUp(env, env->GetStaticMethodID(gCache.parcelFileDescriptor, "fromFd",
                                                                "(I)Landroid/os/ParcelFileDescriptor;"));
    gCache.close =
        platform_services::lookedUp(env, env->GetMethodID(gCache.parcelFileDescriptor, "close", "()V"));
  }
  env->ExceptionClear();
}

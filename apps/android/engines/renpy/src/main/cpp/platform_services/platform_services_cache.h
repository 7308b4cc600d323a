// The Java classes and method ids of the platform services, looked up once when the library loads.
#ifndef OV_BRIDGE_PLATFORM_SERVICES_CACHE_H
#define OV_BRIDGE_PLATFORM_SERVICES_CACHE_H

#include <jni.h>

namespace platform_services {

// Written only by cachePlatformServices while JNI_OnLoad runs, before any other entry of the
// library can be reached; read-only afterwards, so readers on any thread take no lock. Anything
// whose lookup failed stays null. The global references are never deleted.
struct PlatformServicesCache {
  JavaVM *vm = nullptr;

  jclass services = nullptr;  // com/nurv/orvale/engine/renpy/RenPyPlatformServices
  jmethodID showGameDialog = nullptr;
  jmethodID openUrl = nullptr;
  jmethodID speak = nullptr;
  jmethodID stopSpeech = nullptr;
  jmethodID preferredLocale = nullptr;
  jmethodID deviceIdiom = nullptr;
  jmethodID displayDpi = nullptr;
  jmethodID updateCursor = nullptr;
  jmethodID setTextInput = nullptr;
  jmethodID reportViewport = nullptr;
  jmethodID activityFocused = nullptr;
  jmethodID activityPaused = nullptr;
  jmethodID isSpeaking = nullptr;
  jmethodID haptic = nullptr;
  jmethodID firstFrame = nullptr;
  jmethodID wakelock = nullptr;
  jmethodID videoCreate = nullptr;
  jmethodID videoState = nullptr;
  jmethodID videoError = nullptr;
  jmethodID videoStop = nullptr;

  jclass parcelFileDescriptor = nullptr;  // android/os/ParcelFileDescriptor
  jmethodID fromFd = nullptr;             // static
  jmethodID close = nullptr;              // instance
};

const PlatformServicesCache &platformServicesCache();

}  // namespace platform_services

#endif

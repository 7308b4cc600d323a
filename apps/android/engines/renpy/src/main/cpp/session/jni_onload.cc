// The library entry that the Java VM runs when it loads libengine_vn.
#include <jni.h>
#include <stdlib.h>

#include "platform_services/platform_services.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) != JNI_OK) {
    return -1;
  }
  // The application's SDL 2 build opens AAudio, else OpenSL ES; a value set by the application
  // (or a test) wins.
  setenv("SDL_AUDIODRIVER", "aaudio,openslES", 0);
  cachePlatformServices(vm, env);
  return JNI_VERSION_1_6;
}

// Stand-in for ANativeWindow_fromSurface: reads the Java Surface stand-in's fields and hands the
// surface id to the window registry.
#include <android/native_window_jni.h>

#include "ov_platform/native_window_control.h"

namespace {

// Field IDs are looked up on the object's own class at every call: cheap at the rate surfaces
// change, and free of class-loader and JVM-lifetime assumptions.
bool ReadSurface(JNIEnv *env, jobject surface, jlong *id, jint *width, jint *height, jboolean *valid) {
  jclass type = env->GetObjectClass(surface);
  if (!type) return false;
  jfieldID valid_field = env->GetFieldID(type, "valid", "Z");
  jfieldID width_field = valid_field ? env->GetFieldID(type, "width", "I") : nullptr;
  jfieldID height_field = width_field ? env->GetFieldID(type, "height", "I") : nullptr;
  jfieldID id_field = height_field ? env->GetFieldID(type, "id", "J") : nullptr;
  env->DeleteLocalRef(type);
  if (!id_field) return false;
  *valid = env->GetBooleanField(surface, valid_field);
  *width = env->GetIntField(surface, width_field);
  *height = env->GetIntField(surface, height_field);
  *id = env->GetLongField(surface, id_field);
  return true;
}

}  // namespace

extern "C" ANativeWindow *ANativeWindow_fromSurface(JNIEnv *env, jobject surface) {
  if (!env || !surface || env->ExceptionCheck()) return nullptr;
  jlong id = 0;
  jint width = 0;
  jint height = 0;
  jboolean valid = JNI_FALSE;
  bool read = ReadSurface(env, surface, &id, &width, &height, &valid);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return nullptr;
  }
  if (!read || !valid) return nullptr;
  return ov_platform_native_window_acquire_for_surface(id, width, height);
}

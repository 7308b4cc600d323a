/* Stand-in for the Android NDK surface-to-window call (<android/native_window_jni.h>).
 *
 * The Java side's android.view.Surface stand-in carries the fields read here: width, height
 * (int), valid (boolean) and id (long, unique per Surface). */
#ifndef OV_PLATFORM_ANDROID_NATIVE_WINDOW_JNI_H
#define OV_PLATFORM_ANDROID_NATIVE_WINDOW_JNI_H

#include <jni.h>

#include <android/native_window.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The window of surface with one more reference (the first call creates it with one), or null
 * for a null or invalid surface, an object without the Surface fields (the Java exception is
 * cleared), or a call made while a Java exception is already pending (left as it is). */
ANativeWindow *ANativeWindow_fromSurface(JNIEnv *env, jobject surface);

#ifdef __cplusplus
}
#endif

#endif

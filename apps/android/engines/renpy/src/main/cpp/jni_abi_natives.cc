// NativeRenPy.abiVersion: the runtime ABI version the bridge requires of a substrate.
#include <jni.h>

#include "ov_renpy/runtime_codes.h"

extern "C" JNIEXPORT jint JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_abiVersion(JNIEnv *, jclass) {
  return static_cast<jint>(OV_RENPY_RUNTIME_ABI_VERSION);
}

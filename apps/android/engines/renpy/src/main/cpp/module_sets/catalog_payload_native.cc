// The catalog payload native of com.nurv.orvale.engine.renpy.NativeRenPy.
#include <jni.h>

#include "module_sets/catalog_payload.h"

// The exported name spells the Java package, class and method, which is how the virtual machine
// can find it; renames must match.
extern "C" JNIEXPORT jboolean JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_supportsCatalogPayload(
    JNIEnv *env, jclass, jstring abi, jstring setId, jstring release, jobjectArray modules,
    jobjectArray requirements) {
  return ov_bridge::supportsCatalogPayload(env, abi, setId, release, modules, requirements) ? JNI_TRUE : JNI_FALSE;
}

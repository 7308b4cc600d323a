// The prepare natives of com.nurv.orvale.engine.renpy.NativeRenPy.
#include <jni.h>

#include "session/prepare_session.h"

// Passes a null ABI, so prepareSession derives it from setId alone.
extern "C" JNIEXPORT void JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_prepare(
    JNIEnv *env, jclass, jobjectArray roots, jstring setId, jint configFlags, jint platformBits,
    jstring features, jstring variant) {
  ov_bridge::prepareSession(env, roots, nullptr, setId, configFlags, platformBits, features, variant);
}

// The given abi takes precedence over setId only when it is a known tag; a null, unreadable or
// unknown one falls back to setId without an exception.
extern "C" JNIEXPORT void JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_prepareWithSubstrate(
    JNIEnv *env, jclass, jobjectArray roots, jstring abi, jstring setId, jint configFlags,
    jint platformBits, jstring features, jstring variant) {
  ov_bridge::prepareSession(env, roots, abi, setId, configFlags, platformBits, features, variant);
}

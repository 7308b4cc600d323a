// NativeRenPy.prepare and prepareWithSubstrate: check the Java side's roots and settings, derive
// the Python ABI, and publish a new Session once the previous one has ended.
#ifndef OV_BRIDGE_PREPARE_SESSION_H
#define OV_BRIDGE_PREPARE_SESSION_H

#include <jni.h>

namespace ov_bridge {

// Runs on the calling Java thread and may block it for the prepare wait. Errors reach Java as a
// pending exception; abi may be null (derived from setId).
void prepareSession(JNIEnv *env, jobjectArray roots, jstring abi, jstring setId, jint configFlags,
                    jint platformBits, jstring features, jstring variant);

}  // namespace ov_bridge

#endif

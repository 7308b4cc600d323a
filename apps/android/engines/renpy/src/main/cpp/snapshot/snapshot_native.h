// NativeRenPy.snapshot: the status of the current Session, or else of the last one, as JSON.
#ifndef OV_BRIDGE_SNAPSHOT_NATIVE_H
#define OV_BRIDGE_SNAPSHOT_NATIVE_H

#include <jni.h>

namespace ov_bridge {

// The snapshot as a new local Java string, or null when the string cannot be made. The log ring
// is emptied only together with a string that carries its lines, so lines are neither lost to a
// failed string nor handed out twice. Any Java thread.
jstring answerSnapshot(JNIEnv *env);

}  // namespace ov_bridge

#endif

// NativeRenPy.supportsCatalogPayload: whether the native side can serve a catalog payload that the
// Java side is about to prepare a session for.
#ifndef OV_BRIDGE_CATALOG_PAYLOAD_H
#define OV_BRIDGE_CATALOG_PAYLOAD_H

#include <jni.h>

#include <string>
#include <unordered_set>

namespace ov_bridge {

// False for an empty array or at the first element that cannot be read as text of at most 256
// bytes or is not in names; duplicates are fine. Each element's local reference is deleted.
bool allJavaStringsInSet(JNIEnv *env, jobjectArray array, const std::unordered_set<std::string> &names);

// The native's whole answer. Loads the substrate for abi on success, which binds the process to
// that ABI exactly as a session would. Never raises a Java exception of its own.
bool supportsCatalogPayload(JNIEnv *env, jstring abi, jstring setId, jstring release, jobjectArray modules,
                            jobjectArray requirements);

}  // namespace ov_bridge

#endif

// The engine bridge as Java reaches it: loaded with System.load, natives resolved by their
// exported names, called through the NativeRenPy declarations.
#include <gtest/gtest.h>

#include "ov_jvm/jvm_harness.h"

namespace {

using ov::jvm::LocalRef;

// Leaves an exception from the native call pending, and the returned number means nothing in that
// case, so callers must follow with takeException(). The method lookup itself succeeds without the
// bridge, because the Java class declares the native.
jint callAbiVersion(JNIEnv *env) {
  LocalRef<jclass> native(env, ov::jvm::findClass(env, "com/nurv/orvale/engine/renpy/NativeRenPy"));
  jmethodID abiVersion = env->GetStaticMethodID(native, "abiVersion", "()I");
  ov::jvm::throwIfException(env, "NativeRenPy.abiVersion");
  return env->CallStaticIntMethod(native, abiVersion);
}

TEST(EngineBridgeRoundTrip, AbiVersionIsUnresolvedBeforeTheBridgeIsLoaded) {
  JNIEnv *env = ov::jvm::env();
  callAbiVersion(env);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: 0 means the text begins with the class name, and the rest of the message is left open.
  EXPECT_EQ(ov::jvm::takeException(env).rfind("java.lang.UnsatisfiedLinkError: ", 0), 0u);
}

TEST(EngineBridgeRoundTrip, AbiVersionAnswersTheRuntimeAbi) {
  JNIEnv *env = ov::jvm::env();
  ov::jvm::loadLibrary(ov::jvm::engineBridgePath());
  EXPECT_EQ(callAbiVersion(env), 0x00010012);
  EXPECT_EQ(ov::jvm::takeException(env), "");
}

TEST(EngineBridgeRoundTrip, AbiVersionUnderCheckedJni) {
  ov::jvm::JvmOptions options;
  options.checkJni = true;
  JNIEnv *env = ov::jvm::start(options);
  ov::jvm::loadLibrary(ov::jvm::engineBridgePath());
  EXPECT_EQ(callAbiVersion(env), 0x00010012);
  EXPECT_EQ(ov::jvm::takeException(env), "");
}

}  // namespace

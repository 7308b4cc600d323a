// The Java declarations are the contract with the bridge's natives and up-calls: a name or
// signature that drifts makes a native unresolvable or an up-call silently answer its default.
#include <gtest/gtest.h>

#include <string>

#include "ov_jvm/jvm_harness.h"

namespace {

using ov::jvm::LocalRef;

// A method's name and JNI descriptor. In a descriptor the parameters stand in parentheses and the
// result follows, so "(IZJ)Z" takes an int, a boolean and a long and answers a boolean.
struct Method {
  const char *name;
  const char *signature;
};

// Bit values defined by java.lang.reflect.Modifier. Together the three make 0x109, the mask used
// by the table tests.
constexpr int kPublic = 0x1;
constexpr int kStatic = 0x8;
constexpr int kNative = 0x100;

// java.lang.reflect.Modifier bits of a method, or -1 when it is not declared.
int modifiers(JNIEnv *env, jclass type, const Method &method, bool isStatic) {
  // JNI looks up static and instance methods separately, so isStatic is part of what is being
  // asked: an instance method is not found through the static lookup.
  jmethodID id = isStatic ? env->GetStaticMethodID(type, method.name, method.signature)
                          : env->GetMethodID(type, method.name, method.signature);
  if (id == nullptr) {
    // A failed lookup leaves NoSuchMethodError pending, which would spoil the JNI calls that
    // follow.
    env->ExceptionClear();
    return -1;
  }
  // isStatic must match the lookup that produced the ID.
  LocalRef<jobject> reflected(env, env->ToReflectedMethod(type, id, isStatic));
  LocalRef<jclass> methodClass(env, ov::jvm::findClass(env, "java/lang/reflect/Method"));
  jmethodID getModifiers = env->GetMethodID(methodClass, "getModifiers", "()I");
  // The result can carry further bits, such as final or synchronized, so callers mask it before
  // comparing.
  jint bits = env->CallIntMethod(reflected, getModifiers);
  ov::jvm::throwIfException(env, "Method.getModifiers");
  return bits;
}

// Counts methods of every visibility declared by the class itself, each overload separately;
// inherited methods and constructors are not included.
int declaredMethodCount(JNIEnv *env, jclass type) {
  LocalRef<jclass> classClass(env, env->GetObjectClass(type));
  jmethodID getDeclaredMethods = env->GetMethodID(classClass, "getDeclaredMethods", "()[Ljava/lang/reflect/Method;");
  LocalRef<jobjectArray> methods(env, static_cast<jobjectArray>(env->CallObjectMethod(type, getDeclaredMethods)));
  ov::jvm::throwIfException(env, "getDeclaredMethods");
  return env->GetArrayLength(methods);
}

// Each of these must be public, static and native. The table's length is compared with the class's
// method count, so a native added in Java needs a row here as well.
const Method kNativeRenPy[] = {
    {"prepare", "([Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;)V"},
    {"prepareWithSubstrate",
     "([Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;)V"},
    {"supportsCatalogPayload",
     "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/String;)Z"},
    {"snapshot", "()Ljava/lang/String;"},
    {"stop", "()V"},
    {"input", "(IIIIFFJ)V"},
    {"text", "(Ljava/lang/String;)V"},
    {"extended", "(IIIJFFF)V"},
    {"androidKey", "(IZJ)Z"},
    {"lifecycle", "(IIJ)V"},
    {"surface", "(Landroid/view/Surface;III)V"},
    {"surfaceWithGeometry", "(Landroid/view/Surface;IIFFFFFI)V"},
    {"setAudioVolume", "(F)V"},
    {"setKeepAudioInBackground", "(Z)V"},
    {"isMuteWithSilentModeEnabled", "()Z"},
    {"abiVersion", "()I"},
    {"audioDriverName", "()Ljava/lang/String;"},
};

TEST(JavaDeclarations, NativeRenPyDeclaresExactlyTheBridgeNatives) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> type(env, ov::jvm::findClass(env, "com/nurv/orvale/engine/renpy/NativeRenPy"));
  for (const Method &method : kNativeRenPy) {
    EXPECT_EQ(modifiers(env, type, method, true) & (kPublic | kStatic | kNative), kPublic | kStatic | kNative)
        << method.name << method.signature;
  }
  // The loop looks only at listed methods; this catches one that the class declares beyond the 17
  // in the table.
  EXPECT_EQ(declaredMethodCount(env, type), static_cast<int>(std::size(kNativeRenPy)));
}

// Unlike the natives' table, this one is not compared with a method count, because the class also
// declares the scripting methods that the C++ side calls, such as answer, throwOn and calls.
const Method kPlatformServices[] = {
    {"showGameDialog", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"openUrl", "(Ljava/lang/String;)Z"},
    {"speak", "(Ljava/lang/String;)Z"},
    {"stopSpeech", "()V"},
    {"preferredLocale", "()Ljava/lang/String;"},
    {"deviceIdiom", "()I"},
    {"displayDpi", "()D"},
    {"updateCursor", "(FFZ)V"},
    {"setTextInput", "(Z)Z"},
    {"reportViewport", "(IIIIII)V"},
    {"activityFocused", "()Z"},
    {"activityPaused", "()Z"},
    {"isSpeaking", "()Z"},
    {"haptic", "(D)Z"},
    {"firstFrame", "()V"},
    {"wakelock", "(Z)V"},
    {"videoCreate", "(Landroid/os/ParcelFileDescriptor;JJ)J"},
    {"videoState", "(J)I"},
    {"videoError", "(J)Ljava/lang/String;"},
    {"videoStop", "(J)V"},
};

TEST(JavaDeclarations, PlatformServicesDeclaresEveryUpCall) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> type(env, ov::jvm::findClass(env, "com/nurv/orvale/engine/renpy/RenPyPlatformServices"));
  for (const Method &method : kPlatformServices) {
    // kNative is in the mask but not in the expected value, so an up-call must be an ordinary Java
    // method: public and static give 0x9, while a native one would give 0x109 and fail.
    EXPECT_EQ(modifiers(env, type, method, true) & (kPublic | kStatic | kNative), kPublic | kStatic)
        << method.name << method.signature;
  }
}

TEST(JavaDeclarations, ParcelFileDescriptorHasFromFdAndClose) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> type(env, ov::jvm::findClass(env, "android/os/ParcelFileDescriptor"));
  EXPECT_EQ(modifiers(env, type, {"fromFd", "(I)Landroid/os/ParcelFileDescriptor;"}, true) & (kPublic | kStatic),
            kPublic | kStatic);
  // close is an instance method, so kStatic stays in the mask to show that it is clear: the
  // expected result is 0x1, not 0x9.
  EXPECT_EQ(modifiers(env, type, {"close", "()V"}, false) & (kPublic | kStatic), kPublic);
}

TEST(JavaDeclarations, JarWithoutServicesLacksOnlyPlatformServices) {
  ov::jvm::JvmOptions options;
  options.withPlatformServices = false;
  // Has to be the first use of the JVM in this process. Had env() created it with the defaults,
  // start() would throw for the differing options.
  JNIEnv *env = ov::jvm::start(options);
  EXPECT_THROW(ov::jvm::findClass(env, "com/nurv/orvale/engine/renpy/RenPyPlatformServices"), std::runtime_error);
  // findClass() clears the Java exception before it throws, so none may be left pending for the
  // lookups below.
  EXPECT_EQ(ov::jvm::takeException(env), "");
  for (const char *name : {"com/nurv/orvale/engine/renpy/NativeRenPy", "android/os/ParcelFileDescriptor",
                           "android/view/Surface", "com/nurv/orvale/platform/SdlMainThread"}) {
    // The temporary LocalRef releases the class reference at once; only the absence of a throw
    // matters.
    EXPECT_NO_THROW(LocalRef<jclass>(env, ov::jvm::findClass(env, name))) << name;
  }
}

}  // namespace

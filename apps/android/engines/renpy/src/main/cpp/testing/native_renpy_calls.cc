/*
 * Calls the static natives of NativeRenPy through JNI, so that a test goes through the same
 * argument conversion as Java code. Each of these wrappers finds its method by name and signature
 * with nativeMethod, calls it on the current thread and hands a pending Java exception to checked;
 * text returns the exception's text instead. No lookup is cached. A surface from newSurface is a
 * global reference, which the caller gives back with deleteGlobal.
 */
#include "testing/native_renpy_calls.h"

#include "ov_jvm/jvm_harness.h"

namespace bridge_test::natives {
namespace {

using ov::jvm::LocalRef;

// A JNIEnv belongs to one thread, so use the struct on the thread that made it; owner keeps the
// class referenced until the wrapper returns.
struct StaticMethod {
  JNIEnv *env;
  LocalRef<jclass> owner;
  jmethodID method;
};

// signature is a JNI descriptor: (IIJ)V takes two ints and a long and returns nothing. It must
// match the Java declaration exactly, or the check after the lookup throws.
StaticMethod nativeMethod(const char *name, const char *signature) {
  JNIEnv *env = ov::jvm::env();
  jclass owner = ov::jvm::findClass(env, "com/nurv/orvale/engine/renpy/NativeRenPy");
  jmethodID method = env->GetStaticMethodID(owner, name, signature);
  ov::jvm::throwIfException(env, std::string("NativeRenPy.") + name);
  return StaticMethod{env, LocalRef<jclass>(env, owner), method};
}

void checked(JNIEnv *env, const char *name) { ov::jvm::throwIfException(env, std::string("NativeRenPy.") + name); }

// The caller owns the returned local reference. Unset texts give a null array, and an unset
// element stays null because the array starts filled with nulls: a, unset, b gives a, null, b.
jobjectArray javaArray(JNIEnv *env, const JavaTexts &texts) {
  if (!texts) return nullptr;
  LocalRef<jclass> stringClass(env, ov::jvm::findClass(env, "java/lang/String"));
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(texts->size()), stringClass, nullptr);
  ov::jvm::throwIfException(env, "String[]");
  for (size_t i = 0; i < texts->size(); ++i) {
    if (!(*texts)[i]) continue;
    // Released in each round, so that a long list does not fill the local reference table.
    LocalRef<jstring> text(env, ov::jvm::newString(env, *(*texts)[i]));
    env->SetObjectArrayElement(array, static_cast<jsize>(i), text.get());
  }
  return array;
}

}  // namespace

void stop() {
  StaticMethod m = nativeMethod("stop", "()V");
  m.env->CallStaticVoidMethod(m.owner, m.method);
  checked(m.env, "stop");
}

void input(int32_t type, int32_t index, int32_t code, int32_t modifiers, float x, float y, int64_t timeMs) {
  StaticMethod m = nativeMethod("input", "(IIIIFFJ)V");
  // The call is variadic, so the compiler does not convert arguments to the signature's types; the
  // cast gives J its jlong.
  m.env->CallStaticVoidMethod(m.owner, m.method, type, index, code, modifiers, x, y, static_cast<jlong>(timeMs));
  checked(m.env, "input");
}

// Unset text is passed as Java null. The exception comes back as text, so a test can compare it
// without catching anything.
std::string text(const JavaText &text) {
  StaticMethod m = nativeMethod("text", "(Ljava/lang/String;)V");
  LocalRef<jstring> string(m.env, text ? ov::jvm::newString(m.env, *text) : nullptr);
  m.env->CallStaticVoidMethod(m.owner, m.method, string.get());
  return ov::jvm::takeException(m.env);
}

// The time stands before the floats here, unlike in input; the argument order must follow the
// descriptor.
void extended(int32_t type, int32_t device, int32_t control, int64_t timeMs, float value, float x, float y) {
  StaticMethod m = nativeMethod("extended", "(IIIJFFF)V");
  m.env->CallStaticVoidMethod(m.owner, m.method, type, device, control, static_cast<jlong>(timeMs), value, x, y);
  checked(m.env, "extended");
}

bool androidKey(int32_t keyCode, bool down, int64_t timeMs) {
  StaticMethod m = nativeMethod("androidKey", "(IZJ)Z");
  const jboolean answer = m.env->CallStaticBooleanMethod(m.owner, m.method, keyCode, down ? JNI_TRUE : JNI_FALSE,
                                                         static_cast<jlong>(timeMs));
  checked(m.env, "androidKey");
  return answer != JNI_FALSE;
}

void lifecycle(int32_t type, int32_t value, int64_t detail) {
  StaticMethod m = nativeMethod("lifecycle", "(IIJ)V");
  m.env->CallStaticVoidMethod(m.owner, m.method, type, value, static_cast<jlong>(detail));
  checked(m.env, "lifecycle");
}

void surface(jobject surface, int32_t width, int32_t height, int32_t orientation) {
  StaticMethod m = nativeMethod("surface", "(Landroid/view/Surface;III)V");
  m.env->CallStaticVoidMethod(m.owner, m.method, surface, width, height, orientation);
  checked(m.env, "surface");
}

void surfaceWithGeometry(jobject surface, int32_t width, int32_t height, float scale, float inset0, float inset1,
                         float inset2, float inset3, int32_t orientation) {
  // Five floats stand in a row, the scale and then the four insets, so swapping two of them would
  // still match the descriptor.
  StaticMethod m = nativeMethod("surfaceWithGeometry", "(Landroid/view/Surface;IIFFFFFI)V");
  m.env->CallStaticVoidMethod(m.owner, m.method, surface, width, height, scale, inset0, inset1, inset2, inset3,
                              orientation);
  checked(m.env, "surfaceWithGeometry");
}

void setAudioVolume(float volume) {
  StaticMethod m = nativeMethod("setAudioVolume", "(F)V");
  m.env->CallStaticVoidMethod(m.owner, m.method, volume);
  checked(m.env, "setAudioVolume");
}

void setKeepAudioInBackground(bool keep) {
  StaticMethod m = nativeMethod("setKeepAudioInBackground", "(Z)V");
  m.env->CallStaticVoidMethod(m.owner, m.method, keep ? JNI_TRUE : JNI_FALSE);
  checked(m.env, "setKeepAudioInBackground");
}

bool isMuteWithSilentModeEnabled() {
  StaticMethod m = nativeMethod("isMuteWithSilentModeEnabled", "()Z");
  const jboolean answer = m.env->CallStaticBooleanMethod(m.owner, m.method);
  checked(m.env, "isMuteWithSilentModeEnabled");
  return answer != JNI_FALSE;
}

int32_t abiVersion() {
  StaticMethod m = nativeMethod("abiVersion", "()I");
  const jint answer = m.env->CallStaticIntMethod(m.owner, m.method);
  checked(m.env, "abiVersion");
  return answer;
}

JavaText audioDriverName() {
  StaticMethod m = nativeMethod("audioDriverName", "()Ljava/lang/String;");
  LocalRef<jstring> answer(m.env, static_cast<jstring>(m.env->CallStaticObjectMethod(m.owner, m.method)));
  checked(m.env, "audioDriverName");
  // Java null becomes an unset value, which keeps it apart from an empty name.
  if (answer.get() == nullptr) return std::nullopt;
  return ov::jvm::utf8(m.env, answer);
}

jobject newSurface(int32_t width, int32_t height) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> surfaceClass(env, ov::jvm::findClass(env, "android/view/Surface"));
  jmethodID constructor = env->GetMethodID(surfaceClass, "<init>", "(II)V");
  ov::jvm::throwIfException(env, "Surface.<init>");
  LocalRef<jobject> surface(env, env->NewObject(surfaceClass, constructor, width, height));
  ov::jvm::throwIfException(env, "new Surface");
  // The local reference ends with this function; the global one keeps the Surface alive across
  // calls and threads.
  return env->NewGlobalRef(surface);
}

void deleteGlobal(jobject ref) {
  if (ref != nullptr) ov::jvm::env()->DeleteGlobalRef(ref);
}

bool supportsCatalogPayload(const JavaText &abi, const JavaText &setId, const JavaText &release,
                            const JavaTexts &modules, const JavaTexts &requirements) {
  StaticMethod m = nativeMethod(
      "supportsCatalogPayload",
      "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/String;)Z");
  // Returns a new local reference, which the LocalRef at each use takes over; an unset value is
  // passed as Java null.
  auto text = [&m](const JavaText &value) { return value ? ov::jvm::newString(m.env, *value) : nullptr; };
  LocalRef<jstring> abiText(m.env, text(abi));
  LocalRef<jstring> setIdText(m.env, text(setId));
  LocalRef<jstring> releaseText(m.env, text(release));
  LocalRef<jobjectArray> moduleArray(m.env, javaArray(m.env, modules));
  LocalRef<jobjectArray> requirementArray(m.env, javaArray(m.env, requirements));
  const jboolean answer = m.env->CallStaticBooleanMethod(m.owner, m.method, abiText.get(), setIdText.get(),
                                                         releaseText.get(), moduleArray.get(), requirementArray.get());
  checked(m.env, "supportsCatalogPayload");
  return answer == JNI_TRUE;
}

}  // namespace bridge_test::natives

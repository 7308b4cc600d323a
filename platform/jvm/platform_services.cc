/*
 * Forwards each scripting call to a static method of the Java class named by kServices. The typed
 * answer functions turn their C++ value into a Java object and meet in answerObject(), while
 * reset() and clearCalls() share callVoid(). The script and the call log live on the Java side, so
 * nothing is cached here and each function looks up the class and method afresh. The environment
 * comes from ov::jvm::env(), so the first call may create the JVM with default options.
 */
#include "ov_jvm/platform_services.h"

#include <stdexcept>

#include "ov_jvm/jvm_harness.h"

namespace ov::jvm::services {
namespace {

constexpr const char *kServices = "com/nurv/orvale/engine/renpy/RenPyPlatformServices";

// Calls RenPyPlatformServices.answer(method, value); value is a local reference or null.
void answerObject(JNIEnv *env, const char *method, jobject value) {
  LocalRef<jclass> services(env, findClass(env, kServices));
  jmethodID answer = env->GetStaticMethodID(services, "answer", "(Ljava/lang/String;Ljava/lang/Object;)V");
  throwIfException(env, "RenPyPlatformServices.answer");
  LocalRef<jstring> name(env, env->NewStringUTF(method));
  throwIfException(env, "NewStringUTF");
  env->CallStaticVoidMethod(services, answer, name.get(), value);
  // A refusal on the Java side arrives as an exception and leaves here as a std::runtime_error
  // that names the method.
  throwIfException(env, std::string("answer ") + method);
}

// A boxed value made with the box class's static valueOf.
template <typename Value>
void answerBoxed(const char *method, const char *boxClass, const char *signature, Value value) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> box(env, findClass(env, boxClass));
  jmethodID valueOf = env->GetStaticMethodID(box, "valueOf", signature);
  throwIfException(env, std::string(boxClass) + ".valueOf");
  // The call is variadic, so the compiler cannot check value against signature. The callers below
  // cast to the JNI type that their signature names, and the two must be changed together.
  LocalRef<jobject> boxed(env, env->CallStaticObjectMethod(box, valueOf, value));
  throwIfException(env, std::string(boxClass) + ".valueOf");
  answerObject(env, method, boxed);
}

// Calls a static method of RenPyPlatformServices taking nothing and answering nothing.
void callVoid(const char *method) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> services(env, findClass(env, kServices));
  jmethodID id = env->GetStaticMethodID(services, method, "()V");
  throwIfException(env, std::string("RenPyPlatformServices.") + method);
  env->CallStaticVoidMethod(services, id);
  throwIfException(env, std::string("RenPyPlatformServices.") + method);
}

}  // namespace

void reset() { callVoid("reset"); }

void clearCalls() { callVoid("clearCalls"); }

void answerText(const char *method, const std::string &utf8) {
  JNIEnv *env = ov::jvm::env();
  // Built with newString() so that NUL and characters outside the BMP reach Java intact.
  LocalRef<jstring> text(env, newString(env, utf8));
  answerObject(env, method, text);
}

// Passes a null reference as the value, which is distinct from answerText() with an empty string.
void answerNull(const char *method) { answerObject(ov::jvm::env(), method, nullptr); }

void answerBool(const char *method, bool value) {
  answerBoxed(method, "java/lang/Boolean", "(Z)Ljava/lang/Boolean;", static_cast<jboolean>(value));
}

void answerInt(const char *method, int32_t value) {
  answerBoxed(method, "java/lang/Integer", "(I)Ljava/lang/Integer;", static_cast<jint>(value));
}

void answerLong(const char *method, int64_t value) {
  // The box class tells Java the type: the value 1 sent from here is a Long, while answerInt()
  // sends the same number as an Integer.
  answerBoxed(method, "java/lang/Long", "(J)Ljava/lang/Long;", static_cast<jlong>(value));
}

void answerDouble(const char *method, double value) {
  answerBoxed(method, "java/lang/Double", "(D)Ljava/lang/Double;", static_cast<jdouble>(value));
}

void throwOn(const char *method, const std::string &message) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> services(env, findClass(env, kServices));
  jmethodID id = env->GetStaticMethodID(services, "throwOn", "(Ljava/lang/String;Ljava/lang/String;)V");
  throwIfException(env, "RenPyPlatformServices.throwOn");
  LocalRef<jstring> name(env, env->NewStringUTF(method));
  throwIfException(env, "NewStringUTF");
  // The message may hold arbitrary UTF-8, so it takes the newString() route, while the method name
  // goes through plain NewStringUTF.
  LocalRef<jstring> text(env, newString(env, message));
  env->CallStaticVoidMethod(services, id, name.get(), text.get());
  throwIfException(env, std::string("throwOn ") + method);
}

std::vector<std::string> calls() {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> services(env, findClass(env, kServices));
  jmethodID id = env->GetStaticMethodID(services, "calls", "()[Ljava/lang/String;");
  throwIfException(env, "RenPyPlatformServices.calls");
  LocalRef<jobjectArray> lines(env, static_cast<jobjectArray>(env->CallStaticObjectMethod(services, id)));
  throwIfException(env, "RenPyPlatformServices.calls");
  std::vector<std::string> out;
  jsize count = env->GetArrayLength(lines);
  for (jsize i = 0; i < count; ++i) {
    // Released on each pass, so a long call log does not pile up local references until the
    // function returns.
    LocalRef<jstring> line(env, static_cast<jstring>(env->GetObjectArrayElement(lines, i)));
    // A null entry in the array would make utf8() throw instead of being skipped.
    out.push_back(utf8(env, line));
  }
  return out;
}

}  // namespace ov::jvm::services

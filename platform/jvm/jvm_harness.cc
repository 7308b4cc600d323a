/*
 * Creates the process's JVM on first demand, hands each calling thread its JNI environment, and
 * turns Java exceptions and strings into C++ ones. start() and env() both look at g_vm under
 * g_createMutex: the call that finds it null creates the VM and loads two native libraries, and
 * later calls attach their thread if it is not attached yet. The JNI helpers check their steps
 * with throwIfException(), which relies on takeException() to clear the pending Java exception
 * before a std::runtime_error carries its text. Local references are held in LocalRef, so they are
 * released on those throwing paths too.
 */
#include "ov_jvm/jvm_harness.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace ov::jvm {
namespace {

// Creation state: written once under g_createMutex, read afterwards by any thread.
std::mutex g_createMutex;
// Set only after JNI_CreateJavaVM succeeds and not reset afterwards, so null means that no VM
// exists yet and a failed creation leaves it null.
JavaVM *g_vm = nullptr;
// What the VM was created with, kept so that start() can refuse a mismatch. After env() created it
// with the defaults, start() with withPlatformServices false throws.
JvmOptions g_options;

// Detaches a thread that env() attached when the thread exits. The thread that created the JVM
// stays attached for the life of the process.
struct AttachedThread {
  // True only when attachCurrentThread() did the attaching. A thread attached by other means keeps
  // false here and is not detached behind its owner's back.
  bool attached = false;
  ~AttachedThread() {
    if (attached && g_vm != nullptr) g_vm->DetachCurrentThread();
  }
};
thread_local AttachedThread t_attached;

// Takes the environment as a parameter because createLocked() calls it with g_createMutex held;
// calling env() here would lock that non-recursive mutex a second time.
void loadLibraryWith(JNIEnv *env, const std::string &absolutePath) {
  LocalRef<jclass> loader(env, findClass(env, "com/nurv/orvale/platform/NativeLoader"));
  jmethodID load = env->GetStaticMethodID(loader, "load", "(Ljava/lang/String;)V");
  throwIfException(env, "NativeLoader.load");
  LocalRef<jstring> path(env, env->NewStringUTF(absolutePath.c_str()));
  throwIfException(env, "path of " + absolutePath);
  env->CallStaticVoidMethod(loader, load, path.get());
  throwIfException(env, "System.load " + absolutePath);
}

// Every line the VM prints goes through here (the "vfprintf" option), on whichever thread made the
// JNI call. -Xcheck:jni only prints its warnings, so a warning fails the running case.
jint JNICALL vmOutput(FILE *stream, const char *format, va_list args) {
  // Formatting consumes a va_list, so the search text is made from a copy and args stays usable
  // for the real print below.
  va_list copy;
  va_copy(copy, args);
  // Holds 1023 characters and the terminator. A longer message is cut only for the search;
  // vfprintf still prints it whole.
  char line[1024];
  std::vsnprintf(line, sizeof line, format, copy);
  va_end(copy);
  const jint written = static_cast<jint>(std::vfprintf(stream, format, args));
  const std::string text(line);
  if (text.find("WARNING in native method") != std::string::npos || text.find("WARNING: JNI") != std::string::npos) {
    ADD_FAILURE() << "-Xcheck:jni: " << text;
  }
  return written;
}

// The caller must hold g_createMutex. JNI_CreateJavaVM attaches the creating thread itself, so
// t_attached is left alone and that thread is not detached at exit.
JNIEnv *createLocked(const JvmOptions &options) {
  std::vector<std::string> texts = {
      std::string("-Djava.class.path=") +
          (options.withPlatformServices ? OV_PLATFORM_JAR : OV_PLATFORM_JAR_WITHOUT_SERVICES),
      "-Xrs",                // leave SIGINT, SIGTERM and SIGQUIT to the test process
      "-XX:-UsePerfData",    // no hsperfdata files in the temporary directory
  };
  if (options.checkJni) texts.push_back("-Xcheck:jni");
  std::vector<JavaVMOption> jvmOptions(texts.size());
  // The option structs point into the strings' own buffers, so texts must be complete before this
  // loop and must live until the VM is created. A later push_back could move the strings and leave
  // the pointers dangling.
  for (size_t i = 0; i < texts.size(); ++i) {
    jvmOptions[i].optionString = texts[i].data();
    jvmOptions[i].extraInfo = nullptr;
  }
  static char hookOption[] = "vfprintf";
  // For this option the VM reads the function pointer from extraInfo; the other options are plain
  // text and leave it null.
  jvmOptions.push_back(JavaVMOption{hookOption, reinterpret_cast<void *>(vmOutput)});
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_6;
  args.nOptions = static_cast<jint>(jvmOptions.size());
  args.options = jvmOptions.data();
  // An option the VM does not know makes creation fail instead of being dropped silently.
  args.ignoreUnrecognized = JNI_FALSE;

  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  jint status = JNI_CreateJavaVM(&vm, reinterpret_cast<void **>(&env), &args);
  if (status != JNI_OK) {
    throw std::runtime_error("JNI_CreateJavaVM failed with " + std::to_string(status));
  }
  g_vm = vm;
  g_options = options;
  loadLibraryWith(env, OV_SDL_ACTIVITY_LIBRARY);
  loadLibraryWith(env, OV_PARCEL_FD_LIBRARY);
  return env;
}

JNIEnv *attachCurrentThread() {
  JNIEnv *env = nullptr;
  // Asking first keeps an already attached thread, the creating one included, from being marked
  // for detaching.
  jint status = g_vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6);
  if (status == JNI_OK) return env;
  // Only JNI_EDETACHED can be cured by attaching; another status, such as an unsupported version,
  // throws.
  if (status != JNI_EDETACHED ||
      g_vm->AttachCurrentThread(reinterpret_cast<void **>(&env), nullptr) != JNI_OK) {
    throw std::runtime_error("cannot attach the thread to the JVM");
  }
  t_attached.attached = true;
  return env;
}

}  // namespace

JNIEnv *start(const JvmOptions &options) {
  {
    std::lock_guard<std::mutex> lock(g_createMutex);
    if (g_vm == nullptr) return createLocked(options);
    // Compared only when a VM exists, and still under the lock, because g_options has no meaning
    // before creation.
    if (!(g_options == options)) {
      throw std::runtime_error("the JVM already exists with other options");
    }
  }
  return attachCurrentThread();
}

JNIEnv *env() {
  {
    std::lock_guard<std::mutex> lock(g_createMutex);
    if (g_vm == nullptr) return createLocked(JvmOptions{});
  }
  return attachCurrentThread();
}

JavaVM *vm() {
  std::lock_guard<std::mutex> lock(g_createMutex);
  return g_vm;
}

const char *engineBridgePath() { return OV_ENGINE_VN_LIBRARY; }

void loadLibrary(const std::string &absolutePath) { loadLibraryWith(env(), absolutePath); }

jclass findClass(JNIEnv *env, const char *name) {
  jclass found = env->FindClass(name);
  throwIfException(env, std::string("FindClass ") + name);
  if (found == nullptr) throw std::runtime_error(std::string("FindClass ") + name + " answered null");
  return found;
}

std::string takeException(JNIEnv *env) {
  LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
  if (thrown.get() == nullptr) return "";
  // Must come before the lookups below, since most JNI functions may not be called while an
  // exception is pending. The local reference keeps the throwable usable after the clear.
  env->ExceptionClear();
  // Describing must not fail on its own exceptions: each step clears what it raised.
  auto text = [env](jobject target, jclass type, const char *method) -> std::string {
    jmethodID id = env->GetMethodID(type, method, "()Ljava/lang/String;");
    if (id == nullptr) {
      env->ExceptionClear();
      return "?";
    }
    LocalRef<jstring> answer(env, static_cast<jstring>(env->CallObjectMethod(target, id)));
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      return "?";
    }
    if (answer.get() == nullptr) return "null";
    const char *chars = env->GetStringUTFChars(answer, nullptr);
    if (chars == nullptr) {
      env->ExceptionClear();
      return "?";
    }
    std::string copy(chars);
    env->ReleaseStringUTFChars(answer, chars);
    return copy;
  };
  LocalRef<jclass> thrownClass(env, env->GetObjectClass(thrown));
  // A jclass is itself a java.lang.Class object, so its class is where getName is found.
  // getMessage is looked up on Throwable, which covers every exception type. An
  // IllegalStateException with message "x" gives "java.lang.IllegalStateException: x".
  LocalRef<jclass> classClass(env, env->GetObjectClass(thrownClass));
  LocalRef<jclass> throwable(env, env->FindClass("java/lang/Throwable"));
  if (throwable.get() == nullptr) {
    env->ExceptionClear();
    return "?: ?";
  }
  return text(thrownClass, classClass, "getName") + ": " + text(thrown, throwable, "getMessage");
}

void throwIfException(JNIEnv *env, const std::string &what) {
  if (!env->ExceptionCheck()) return;
  throw std::runtime_error(what + ": " + takeException(env));
}

jstring newString(JNIEnv *env, const std::string &utf8) {
  // Goes through a byte array because NewStringUTF expects modified UTF-8, which encodes NUL and
  // characters above U+FFFF differently. The four UTF-8 bytes of U+1F600 become a Java string of
  // length 2, a surrogate pair.
  LocalRef<jbyteArray> bytes(env, env->NewByteArray(static_cast<jsize>(utf8.size())));
  throwIfException(env, "NewByteArray");
  env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(utf8.size()),
                          reinterpret_cast<const jbyte *>(utf8.data()));
  LocalRef<jclass> stringClass(env, findClass(env, "java/lang/String"));
  jmethodID init = env->GetMethodID(stringClass, "<init>", "([BLjava/lang/String;)V");
  throwIfException(env, "String(byte[], String)");
  LocalRef<jstring> charset(env, env->NewStringUTF("UTF-8"));
  throwIfException(env, "NewStringUTF");
  auto text = static_cast<jstring>(env->NewObject(stringClass, init, bytes.get(), charset.get()));
  throwIfException(env, "new String");
  return text;
}

std::string utf8(JNIEnv *env, jstring text) {
  // Checked here because calling an instance method on a null reference is undefined in JNI.
  if (text == nullptr) throw std::runtime_error("utf8 of a null string");
  LocalRef<jclass> stringClass(env, findClass(env, "java/lang/String"));
  jmethodID getBytes = env->GetMethodID(stringClass, "getBytes", "(Ljava/lang/String;)[B");
  throwIfException(env, "String.getBytes");
  LocalRef<jstring> charset(env, env->NewStringUTF("UTF-8"));
  throwIfException(env, "NewStringUTF");
  LocalRef<jbyteArray> bytes(env,
                             static_cast<jbyteArray>(env->CallObjectMethod(text, getBytes, charset.get())));
  throwIfException(env, "getBytes(\"UTF-8\")");
  // Sized from the array length, not from a terminator, so embedded NULs survive: "a", NUL, "b"
  // gives a string of size 3.
  std::string out(static_cast<size_t>(env->GetArrayLength(bytes)), '\0');
  env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte *>(out.data()));
  return out;
}

}  // namespace ov::jvm

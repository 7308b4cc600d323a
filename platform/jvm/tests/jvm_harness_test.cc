// The harness itself: one JVM per process, exception descriptions, exact UTF-8 conversions and
// native threads that are attached on use and detached when they end.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

#include "ov_jvm/jvm_harness.h"

namespace {

using ov::jvm::LocalRef;

// Checks the harness through real JNI calls, with the tests sharing one JVM in the process. Java
// failures reach the tests in two ways: raw JNI calls leave an exception pending until
// takeException turns it into text and clears it, while loadLibrary throws a C++ runtime_error.
// Text is sent to Java and back to compare bytes and UTF-16 length. The thread test looks a worker
// up by its Java name, once while it runs and once after its join.
TEST(JvmHarness, OneJvmPerProcess) {
  JNIEnv *first = ov::jvm::env();
  EXPECT_EQ(ov::jvm::env(), first);
  // A repeated start with matching options hands back the running JVM's environment. Below, only
  // checkJni differs, and that is enough to be refused, since a running JVM cannot take on other
  // options.
  EXPECT_EQ(ov::jvm::start(ov::jvm::JvmOptions{}), first);
  ov::jvm::JvmOptions unchecked;
  unchecked.checkJni = false;
  EXPECT_THROW(ov::jvm::start(unchecked), std::runtime_error);

  JavaVM *vms[2] = {};
  jsize count = 0;
  // JNI reports the number of JVMs in count and fills at most two slots here, so a second JVM
  // would show up in the count.
  ASSERT_EQ(JNI_GetCreatedJavaVMs(vms, 2, &count), JNI_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(vms[0], ov::jvm::vm());
}

TEST(JvmHarness, TakeExceptionDescribesAndClears) {
  JNIEnv *env = ov::jvm::env();
  EXPECT_EQ(ov::jvm::takeException(env), "");
  // A failed FindClass returns null and leaves its exception pending. It has to be taken before
  // the next ordinary JNI call, which may not run with an exception pending.
  EXPECT_EQ(env->FindClass("no/such/Type"), nullptr);
  EXPECT_EQ(ov::jvm::takeException(env), "java.lang.NoClassDefFoundError: no/such/Type");
  EXPECT_FALSE(env->ExceptionCheck());

  LocalRef<jclass> failure(env, ov::jvm::findClass(env, "java/lang/IllegalStateException"));
  env->ThrowNew(failure, "A Ren'Py process may host only one active session.");
  EXPECT_EQ(ov::jvm::takeException(env),
            "java.lang.IllegalStateException: A Ren'Py process may host only one active session.");

  LocalRef<jclass> bare(env, ov::jvm::findClass(env, "java/lang/RuntimeException"));
  // The constructor without arguments leaves the message null, which the description spells out as
  // the word "null" after the colon.
  LocalRef<jobject> thrown(env, env->NewObject(bare, env->GetMethodID(bare, "<init>", "()V")));
  env->Throw(static_cast<jthrowable>(thrown.get()));
  EXPECT_EQ(ov::jvm::takeException(env), "java.lang.RuntimeException: null");
}

// -Xcheck:jni only prints its warnings; the harness turns one into a failure of the case.
TEST(JvmHarness, ACheckJniWarningFailsTheCase) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> failure(env, ov::jvm::findClass(env, "java/lang/IllegalStateException"));
  // The macro passes only if the block raises exactly one non-fatal failure containing this text.
  // FindClass is called on purpose while an exception is pending, which the JNI rules forbid;
  // ExceptionClear then keeps that exception from reaching later code.
  EXPECT_NONFATAL_FAILURE(
      {
        env->ThrowNew(failure, "pending");
        LocalRef<jclass> again(env, env->FindClass("java/lang/Object"));
        env->ExceptionClear();
      },
      "-Xcheck:jni: WARNING in native method");
}

TEST(JvmHarness, LoadLibraryReportsAMissingFile) {
  try {
    ov::jvm::loadLibrary("/nonexistent/libnothing.so");
    FAIL() << "loading a missing library succeeded";
  } catch (const std::runtime_error &error) {
    // Only the Java class name is looked for, because the rest of the message is the JVM's own
    // wording.
    EXPECT_NE(std::string(error.what()).find("java.lang.UnsatisfiedLinkError"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(ov::jvm::env()->ExceptionCheck());
}

// utf16Length counts UTF-16 code units, as GetStringLength does, not bytes or characters.
struct TextCase {
  const char *name;
  std::string utf8;
  jsize utf16Length;
};

// Names the row in test output (and in the ctest name).
void PrintTo(const TextCase &row, std::ostream *out) { *out << row.name; }

class JvmHarnessText : public testing::TestWithParam<TextCase> {};

// JNI's own string calls use modified UTF-8, which writes NUL and characters beyond the BMP
// differently from standard UTF-8. The length check catches a wrong conversion that happens to
// undo itself on the way back.
TEST_P(JvmHarnessText, RoundTripsExactly) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jstring> text(env, ov::jvm::newString(env, GetParam().utf8));
  EXPECT_EQ(env->GetStringLength(text), GetParam().utf16Length);
  EXPECT_EQ(ov::jvm::utf8(env, text), GetParam().utf8);
}

// The embedded NUL needs the explicit length 3, or the string would end after "a". The three bytes
// E2 82 AC make one UTF-16 unit; the four bytes F0 9F 98 80 make a surrogate pair, hence 2.
INSTANTIATE_TEST_SUITE_P(Texts, JvmHarnessText,
                         testing::Values(TextCase{"Empty", "", 0}, TextCase{"Ascii", "abc", 3},
                                         TextCase{"EmbeddedNul", std::string("a\0b", 3), 3},
                                         TextCase{"ThreeByte", "\xE2\x82\xAC", 1},
                                         TextCase{"OutsideBmp", "\xF0\x9F\x98\x80", 2}));

// The Java name of the calling thread, as attached.
std::string currentThreadName(JNIEnv *env) {
  LocalRef<jclass> threadClass(env, ov::jvm::findClass(env, "java/lang/Thread"));
  jmethodID current = env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
  jmethodID getName = env->GetMethodID(threadClass, "getName", "()Ljava/lang/String;");
  LocalRef<jobject> thread(env, env->CallStaticObjectMethod(threadClass, current));
  ov::jvm::throwIfException(env, "Thread.currentThread");
  LocalRef<jstring> name(env, static_cast<jstring>(env->CallObjectMethod(thread, getName)));
  ov::jvm::throwIfException(env, "Thread.getName");
  return ov::jvm::utf8(env, name);
}

// Whether a live Java thread has this name.
bool javaThreadAlive(JNIEnv *env, const std::string &name) {
  LocalRef<jclass> threadClass(env, ov::jvm::findClass(env, "java/lang/Thread"));
  LocalRef<jclass> mapClass(env, ov::jvm::findClass(env, "java/util/Map"));
  LocalRef<jclass> setClass(env, ov::jvm::findClass(env, "java/util/Set"));
  jmethodID all = env->GetStaticMethodID(threadClass, "getAllStackTraces", "()Ljava/util/Map;");
  jmethodID keySet = env->GetMethodID(mapClass, "keySet", "()Ljava/util/Set;");
  jmethodID toArray = env->GetMethodID(setClass, "toArray", "()[Ljava/lang/Object;");
  jmethodID getName = env->GetMethodID(threadClass, "getName", "()Ljava/lang/String;");
  ov::jvm::throwIfException(env, "thread listing methods");
  // The keys of this map are the live threads, so the stack traces themselves are ignored.
  LocalRef<jobject> traces(env, env->CallStaticObjectMethod(threadClass, all));
  ov::jvm::throwIfException(env, "Thread.getAllStackTraces");
  LocalRef<jobject> keys(env, env->CallObjectMethod(traces, keySet));
  ov::jvm::throwIfException(env, "Map.keySet");
  LocalRef<jobjectArray> threads(env, static_cast<jobjectArray>(env->CallObjectMethod(keys, toArray)));
  ov::jvm::throwIfException(env, "Set.toArray");
  for (jsize i = 0; i < env->GetArrayLength(threads); ++i) {
    // Both references are released on each pass, so the number of local references does not grow
    // with the number of threads.
    LocalRef<jobject> thread(env, env->GetObjectArrayElement(threads, i));
    LocalRef<jstring> threadName(env, static_cast<jstring>(env->CallObjectMethod(thread, getName)));
    ov::jvm::throwIfException(env, "Thread.getName");
    if (ov::jvm::utf8(env, threadName) == name) return true;
  }
  return false;
}

TEST(JvmHarness, NativeThreadIsAttachedOnUseAndDetachedWhenItEnds) {
  JNIEnv *env = ov::jvm::env();
  std::string name;
  bool aliveWhileRunning = false;
  // The worker's first env() call attaches it. It writes name and aliveWhileRunning without a
  // lock, which is sound because the test reads them only after join.
  std::thread worker([&] {
    JNIEnv *workerEnv = ov::jvm::env();
    name = currentThreadName(workerEnv);
    aliveWhileRunning = javaThreadAlive(workerEnv, name);
  });
  worker.join();
  // An empty name would make the final check pass without proving that the worker was detached.
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(aliveWhileRunning);
  EXPECT_FALSE(javaThreadAlive(env, name)) << name << " is still attached";
}

}  // namespace

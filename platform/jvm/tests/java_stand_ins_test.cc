// The Android classes the bridge is handed: Surface as the native window stand-in reads it, and
// ParcelFileDescriptor's ownership rule (fromFd duplicates, close closes only the duplicate).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>

#include "ov_jvm/jvm_harness.h"

namespace {

using ov::jvm::LocalRef;

TEST(SurfaceStandIn, FieldsReadThroughJni) {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> type(env, ov::jvm::findClass(env, "android/view/Surface"));
  jmethodID init = env->GetMethodID(type, "<init>", "(II)V");
  jmethodID release = env->GetMethodID(type, "release", "()V");
  jfieldID width = env->GetFieldID(type, "width", "I");
  jfieldID height = env->GetFieldID(type, "height", "I");
  jfieldID valid = env->GetFieldID(type, "valid", "Z");
  jfieldID id = env->GetFieldID(type, "id", "J");
  ov::jvm::throwIfException(env, "Surface members");

  LocalRef<jobject> first(env, env->NewObject(type, init, 1080, 1920));
  LocalRef<jobject> second(env, env->NewObject(type, init, 640, 480));
  ov::jvm::throwIfException(env, "new Surface");
  EXPECT_EQ(env->GetIntField(first, width), 1080);
  EXPECT_EQ(env->GetIntField(first, height), 1920);
  EXPECT_TRUE(env->GetBooleanField(first, valid));
  EXPECT_NE(env->GetLongField(first, id), env->GetLongField(second, id));

  env->CallVoidMethod(first, release);
  ov::jvm::throwIfException(env, "Surface.release");
  EXPECT_FALSE(env->GetBooleanField(first, valid));
  EXPECT_TRUE(env->GetBooleanField(second, valid));
}

class ParcelFileDescriptorStandIn : public testing::Test {
 protected:
  void SetUp() override {
    env = ov::jvm::env();
    type = ov::jvm::findClass(env, "android/os/ParcelFileDescriptor");
    fromFd = env->GetStaticMethodID(type, "fromFd", "(I)Landroid/os/ParcelFileDescriptor;");
    getFd = env->GetMethodID(type, "getFd", "()I");
    close = env->GetMethodID(type, "close", "()V");
    openCount = env->GetStaticMethodID(type, "openCount", "()I");
    ov::jvm::throwIfException(env, "ParcelFileDescriptor members");
    ASSERT_EQ(pipe(pipeFds), 0);
  }
  int count() {
    jint open = env->CallStaticIntMethod(type, openCount);
    ov::jvm::throwIfException(env, "openCount");
    return open;
  }
  void TearDown() override {
    ::close(pipeFds[0]);
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    env->DeleteLocalRef(type);
  }

  JNIEnv *env = nullptr;
  jclass type = nullptr;
  jmethodID fromFd = nullptr, getFd = nullptr, close = nullptr, openCount = nullptr;
  int pipeFds[2] = {-1, -1};
};

TEST_F(ParcelFileDescriptorStandIn, FromFdHoldsItsOwnDuplicateUntilClose) {
  LocalRef<jobject> descriptor(env, env->CallStaticObjectMethod(type, fromFd, pipeFds[1]));
  ov::jvm::throwIfException(env, "fromFd");
  EXPECT_EQ(count(), 1);
  int duplicate = env->CallIntMethod(descriptor, getFd);
  ov::jvm::throwIfException(env, "getFd");
  ASSERT_NE(duplicate, pipeFds[1]);

  // The caller's descriptor is its own to close; the duplicate still reaches the pipe.
  ::close(pipeFds[1]);
  pipeFds[1] = -1;
  ASSERT_EQ(write(duplicate, "x", 1), 1);
  char byte = 0;
  ASSERT_EQ(read(pipeFds[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');

  env->CallVoidMethod(descriptor, close);
  ov::jvm::throwIfException(env, "close");
  // The duplicate was the pipe's last write end: the read end now sees the end of the stream.
  // (Its number says nothing: a JVM thread may have been handed it again already.)
  ASSERT_EQ(fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);
  EXPECT_EQ(read(pipeFds[0], &byte, 1), 0) << "the duplicate is closed";
  EXPECT_EQ(count(), 0);

  env->CallVoidMethod(descriptor, close);
  EXPECT_EQ(ov::jvm::takeException(env), "") << "a second close is harmless";
}

TEST_F(ParcelFileDescriptorStandIn, FromFdOfAClosedDescriptorThrowsIOException) {
  // A number no descriptor can have (far above any open-file limit): one closed here could be
  // handed again at once to a JVM thread opening a file.
  const int closed = std::numeric_limits<int>::max() - 1;
  ASSERT_EQ(fcntl(closed, F_GETFD), -1);
  LocalRef<jobject> descriptor(env, env->CallStaticObjectMethod(type, fromFd, closed));
  EXPECT_EQ(ov::jvm::takeException(env),
            "java.io.IOException: dup(" + std::to_string(closed) + "): Bad file descriptor");
  EXPECT_EQ(count(), 0);
}

}  // namespace

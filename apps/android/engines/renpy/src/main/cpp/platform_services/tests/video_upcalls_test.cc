// Managed video: who owns the descriptor that video_create hands to Java, on every path.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "platform_services/platform_services.h"
#include "platform_services_fixture.h"

namespace services = ov::jvm::services;

namespace {

// ParcelFileDescriptor instances that fromFd made and nobody closed yet.
int openParcelDescriptors(JNIEnv *env) {
  // The count is kept by the Java class itself, so it also sees descriptors that native code made
  // and then lost.
  ov::jvm::LocalRef<jclass> type(env, ov::jvm::findClass(env, "android/os/ParcelFileDescriptor"));
  jmethodID openCount = env->GetStaticMethodID(type, "openCount", "()I");
  // A failed lookup leaves an exception pending and a null id; it must be dealt with before the id
  // is used for a call.
  ov::jvm::throwIfException(env, "ParcelFileDescriptor.openCount");
  const jint count = env->CallStaticIntMethod(type, openCount);
  ov::jvm::throwIfException(env, "ParcelFileDescriptor.openCount");
  return count;
}

bool isOpen(int fd) {
  // F_GETFD only reads the descriptor flags, so probing changes nothing; it fails when the number
  // is not open.
  return fcntl(fd, F_GETFD) != -1;
}

// Adds a descriptor owned by the test, standing for the one a caller passes to video_create.
class PlatformUpcallVideo : public PlatformUpcallTest {
 protected:
  void SetUp() override {
    PlatformUpcallTest::SetUp();
    fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    // Closing here is the caller's part of the contract: video_create must have left fd_ open.
    close(fd_);
    PlatformUpcallTest::TearDown();
  }
  int fd_ = -1;
};

TEST_F(PlatformUpcallVideo, JavaTakesADuplicateAndTheCallerKeepsItsDescriptor) {
  services::answerLong("videoCreate", 7);
  EXPECT_EQ(ov_renpy_android_video_create(fd_, 16, 4096), 7);
  EXPECT_TRUE(isOpen(fd_));
  // One open ParcelFileDescriptor is the duplicate, now held by the Java side under handle 7.
  EXPECT_EQ(openParcelDescriptors(env_), 1);
  const auto log = calls();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("videoCreate(ParcelFileDescriptor{fd=", 0), 0u) << log[0];
  // The closing brace makes the number match whole: with fd_ 5, a duplicate numbered 57 does not
  // count as a match.
  EXPECT_EQ(log[0].find("fd=" + std::to_string(fd_) + "}"), std::string::npos)
      << "Java got the caller's own fd";
  // Offset and length must arrive unchanged and in this order after the descriptor.
  EXPECT_NE(log[0].find("}, 16, 4096)"), std::string::npos) << log[0];

  // Stopping the video releases the duplicate, while the caller's descriptor stays open.
  ov_renpy_android_video_stop(7);
  EXPECT_EQ(openParcelDescriptors(env_), 0);
  EXPECT_TRUE(isOpen(fd_));
}

// A way for Java to turn the video down after it has been given the duplicate.
struct RejectedCase {
  const char *name;
  std::function<void()> script;
};

std::ostream &operator<<(std::ostream &out, const RejectedCase &c) {
  return out << c.name;
}

// Only a positive handle counts as success, so 0 and -5 are handled like an exception.
const RejectedCase kRejectedCases[] = {
    {"HandleZero", [] { services::answerLong("videoCreate", 0); }},
    {"NegativeHandle", [] { services::answerLong("videoCreate", -5); }},
    {"Thrown", [] { services::throwOn("videoCreate", "thrown by the test"); }},
};

class PlatformUpcallVideoRejected : public PlatformUpcallVideo,
                                    public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(PlatformUpcallVideoRejected, ClosesTheDuplicateAndAnswersZero) {
  GetParam().script();
  EXPECT_EQ(ov_renpy_android_video_create(fd_, 0, 4096), 0);
  // The call did reach Java, so a duplicate existed and the zero count below means it was closed
  // again.
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(openParcelDescriptors(env_), 0);
  EXPECT_TRUE(isOpen(fd_));
}

INSTANTIATE_TEST_SUITE_P(ByJava, PlatformUpcallVideoRejected, ::testing::ValuesIn(kRejectedCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PlatformUpcallVideo, DescriptorThatCannotBeDuplicatedNeverReachesJava) {
  // A number no descriptor can have (far above any open-file limit): a freshly closed one could
  // be reused at once by another thread of the JVM.
  const int closed = std::numeric_limits<int>::max() - 1;
  // Checks the premise first: if this number were open, the result below would say nothing about a
  // failed duplication.
  ASSERT_EQ(fcntl(closed, F_GETFD), -1);
  EXPECT_EQ(ov_renpy_android_video_create(closed, 0, 4096), 0);
  // The failure is noticed before any ParcelFileDescriptor is made, so there is nothing to close.
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(openParcelDescriptors(env_), 0);
}

}  // namespace

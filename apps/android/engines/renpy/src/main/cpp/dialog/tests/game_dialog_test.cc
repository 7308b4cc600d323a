// The dialog entry point against the scripted showGameDialog: the request and reply limits, the
// copy into the caller's buffer, and what Java throwing or answering null gives.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dialog/game_dialog.h"
#include "platform_services_fixture.h"

namespace services = ov::jvm::services;

namespace {

// Not zero, so a stray NUL written by the entry point shows up as a change.
constexpr char kSentinel = '\x5a';
constexpr size_t kGuard = 16;

// The caller's buffer of capacity bytes, with guard bytes behind it that must never change.
struct ReplyBuffer {
  explicit ReplyBuffer(size_t capacity) : capacity(capacity), bytes(capacity + kGuard, kSentinel) {}
  char *data() { return bytes.data(); }
  // Compares the guard bytes as well, so it holds only if the call wrote nothing at all, not even
  // the NUL that empties the buffer.
  bool untouched() const { return bytes == std::vector<char>(capacity + kGuard, kSentinel); }
  // Looks only at the bytes from capacity on; what lies before them may have changed.
  bool guardIntact() const {
    for (size_t i = capacity; i < bytes.size(); ++i)
      if (bytes[i] != kSentinel) return false;
    return true;
  }
  // Reads up to the first NUL, and a fresh buffer holds none. Use it only after a call that wrote
  // a reply or emptied the buffer; for a refused argument check untouched() instead.
  std::string text() const { return std::string(bytes.data()); }
  size_t capacity;
  std::vector<char> bytes;
};

std::string repeated(const std::string &unit, size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

using GameDialogTest = PlatformUpcallTest;

// The title holds two-byte characters, and the recorded call must repeat the request byte for
// byte, so the text survives the way into a Java string. The result 1 counts the reply's byte
// without its NUL.
TEST_F(GameDialogTest, RequestReachesJavaAndReplyIsCopiedWithItsNul) {
  const std::string request = "{\"kind\":\"message\",\"title\":\"Save \xc3\xa9t\xc3\xa9\"}";
  services::answerText("showGameDialog", "1");
  ReplyBuffer out(64);
  EXPECT_EQ(ov_renpy_android_dialog(request.c_str(), out.data(), out.capacity), 1);
  EXPECT_EQ(out.text(), "1");
  EXPECT_TRUE(out.guardIntact());
  EXPECT_EQ(calls(), std::vector<std::string>{"showGameDialog(\"" + request + "\")"});
}

struct RequestSizeCase {
  const char *name;
  // Bytes of the request without its NUL, the same count that the entry point compares with its
  // limit.
  size_t length;
  bool reachesJava;
};
void PrintTo(const RequestSizeCase &c, std::ostream *os) { *os << c.name; }

class GameDialogRequestSize : public GameDialogTest, public ::testing::WithParamInterface<RequestSizeCase> {};

// The limit is inclusive: 0x20000 bytes (131072) still reach Java, and one more is refused before
// the buffer is emptied, which is why the refused cases expect it untouched rather than empty.
TEST_P(GameDialogRequestSize, LimitIs128KiB) {
  const std::string request(GetParam().length, 'r');
  services::answerText("showGameDialog", "ok");
  ReplyBuffer out(16);
  const int result = ov_renpy_android_dialog(request.c_str(), out.data(), out.capacity);
  if (GetParam().reachesJava) {
    EXPECT_EQ(result, 2);
    EXPECT_EQ(out.text(), "ok");
    ASSERT_EQ(calls().size(), 1u);
    // The recorded call wraps the request in 18 fixed characters, so the empty request gives 18
    // and the largest accepted one 131090. A request cut short on the way would give less.
    EXPECT_EQ(calls()[0].size(), std::string("showGameDialog(\"\")").size() + request.size());
  } else {
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(out.untouched()) << "an oversized request must leave the buffer as it was";
    EXPECT_TRUE(calls().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GameDialogRequestSize,
                         ::testing::Values(RequestSizeCase{"Empty", 0, true},
                                           RequestSizeCase{"Exactly128KiB", 0x20000, true},
                                           RequestSizeCase{"OneByteOver", 0x20001, false},
                                           RequestSizeCase{"FarOver", 0x40000, false}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ReplyCapacityCase {
  const char *name;
  size_t capacity;
  std::string reply;
  int expected;  // -1: refused, the buffer holds the empty string
};
void PrintTo(const ReplyCapacityCase &c, std::ostream *os) { *os << c.name; }

class GameDialogReplyCapacity : public GameDialogTest,
                                public ::testing::WithParamInterface<ReplyCapacityCase> {};

// Java is asked once even when the reply is refused, because its size is known only after the
// answer. A refused reply is not truncated: the buffer holds the empty string.
TEST_P(GameDialogReplyCapacity, ReplyAndItsNulMustFit) {
  const ReplyCapacityCase &c = GetParam();
  services::answerText("showGameDialog", c.reply);
  ReplyBuffer out(c.capacity);
  EXPECT_EQ(ov_renpy_android_dialog("{}", out.data(), out.capacity), c.expected);
  EXPECT_EQ(out.text(), c.expected < 0 ? std::string() : c.reply);
  EXPECT_TRUE(out.guardIntact());
  EXPECT_EQ(calls().size(), 1u);
}

// The cases sit on both sides of capacity - 1. With 0x20000 bytes of room a reply of 0x1ffff fits
// and one of 0x20000 does not. The multibyte reply takes 3 + 2 + 1 = 6 bytes, which with the NUL
// fill its 7 exactly. The reply with a NUL inside is built with an explicit length, since a plain
// literal would end at "a".
INSTANTIATE_TEST_SUITE_P(
    Table, GameDialogReplyCapacity,
    ::testing::Values(
        ReplyCapacityCase{"EmptyReplyInOneByte", 1, "", 0},
        ReplyCapacityCase{"OneByteReplyInOneByte", 1, "x", -1},
        ReplyCapacityCase{"FillsAllButTheNul", 0x20000, std::string(0x1ffff, 'a'), 0x1ffff},
        ReplyCapacityCase{"NoRoomForTheNul", 0x20000, std::string(0x20000, 'a'), -1},
        // 50000 UTF-16 units fit, their 150000 UTF-8 bytes do not.
        ReplyCapacityCase{"ThreeByteCharactersOverflow", 0x20000, repeated("\xe2\x82\xac", 50000), -1},
        ReplyCapacityCase{"MultibyteReplyFits", 7, "\xe2\x82\xac\xc3\xa9!", 6},
        ReplyCapacityCase{"NulInsideTheReply", 64, std::string("a\0b", 3), -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GameDialogTest, JavaThrowingOrAnsweringNullGivesTheEmptyString) {
  services::throwOn("showGameDialog", "dialog host gone");
  ReplyBuffer thrown(32);
  EXPECT_EQ(ov_renpy_android_dialog("{\"kind\":\"notify\"}", thrown.data(), thrown.capacity), -1);
  EXPECT_EQ(thrown.text(), "");
  // The exception thrown by Java must not stay pending on the calling thread, where it would
  // disturb the caller's next JNI call.
  EXPECT_FALSE(env_->ExceptionCheck());

  // Ends the scripted throw, so that the second half meets a null answer instead.
  services::reset();
  services::answerNull("showGameDialog");
  ReplyBuffer null(32);
  EXPECT_EQ(ov_renpy_android_dialog("{\"kind\":\"notify\"}", null.data(), null.capacity), -1);
  EXPECT_EQ(null.text(), "");
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(GameDialogTest, BadArgumentsNeverReachJava) {
  ReplyBuffer out(8);
  EXPECT_EQ(ov_renpy_android_dialog(nullptr, out.data(), out.capacity), -1);
  EXPECT_EQ(ov_renpy_android_dialog("{}", nullptr, 8), -1);
  // The buffer really has 8 bytes and only the stated capacity is 0, so a NUL written despite it
  // would be caught by untouched() below.
  EXPECT_EQ(ov_renpy_android_dialog("{}", out.data(), 0), -1);
  EXPECT_TRUE(out.untouched());
  EXPECT_TRUE(calls().empty());
}

TEST_F(GameDialogTest, ThreadTheJvmDoesNotKnowIsAttachedForTheCallOnly) {
  services::answerText("showGameDialog", "/saves/slot-1.save");
  int result = 0;
  std::string reply;
  // Starts as a value the test does not expect, so the last check passes only if GetEnv really
  // reported the thread as detached.
  jint after = JNI_OK;
  std::thread native([&] {
    char out[64];
    result = ov_renpy_android_dialog("{\"kind\":\"save\"}", out, sizeof out);
    // Copied out here because the buffer ends with the thread's function.
    reply = out;
    JNIEnv *env = nullptr;
    // Asked on the same thread right after the call, while it still runs: the attachment must end
    // with the call, not with the thread.
    after = ov::jvm::vm()->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6);
  });
  // The thread's results are plain variables, so they may be read only after this join.
  native.join();
  EXPECT_EQ(result, 18);
  EXPECT_EQ(reply, "/saves/slot-1.save");
  EXPECT_EQ(after, JNI_EDETACHED);
}

// A Java thread whose own exception is pending cannot call Java; the exception stays its own.
TEST_F(GameDialogTest, CallerExceptionPendingGivesEmptyStringAndStays) {
  ov::jvm::LocalRef<jclass> type(env_, ov::jvm::findClass(env_, "java/lang/IllegalStateException"));
  ASSERT_EQ(env_->ThrowNew(type, "the caller's own"), 0);
  ReplyBuffer out(8);
  EXPECT_EQ(ov_renpy_android_dialog("{}", out.data(), out.capacity), -1);
  // The arguments were valid, so the buffer is emptied even though Java is never asked.
  EXPECT_EQ(out.text(), "");
  // The type and text show that the caller's exception was neither cleared nor replaced by the
  // call.
  EXPECT_EQ(ov::jvm::takeException(env_), "java.lang.IllegalStateException: the caller's own");
  EXPECT_TRUE(calls().empty());
}

}  // namespace

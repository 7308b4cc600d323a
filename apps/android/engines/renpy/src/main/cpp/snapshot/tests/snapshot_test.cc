// NativeRenPy.snapshot as Java calls it: the exact JSON before any session, for a prepared one,
// after notifications and failures, after the session ended; the log ring handed out once; the
// runtime's presented frames; and text as Java decodes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ov_jvm/jvm_harness.h"
#include "prepared_session_fixture.h"
#include "testing/bridge_testing.h"

namespace {

using ov::jvm::LocalRef;

// Compared byte for byte, so the order of the fields and the lack of spaces count too. A field
// added to the snapshot has to be added here and in the longer literals of the tests below.
constexpr char kPreparedSnapshot[] =
    R"({"state":1,"reason":0,"pythonAbi":"cp312","started":false,"completed":false,"interaction":0,"stage":0,)"
    R"("stageDone":0,"stageTotal":0,"stageFlags":0,"stageSequence":0,"firstFrame":false,"presentedFrames":0,)"
    R"("progressStatus":0,"progressSequence":0,"seen":0,"total":0,"error":"","logs":[]})";

// Looks the method up by class name and signature and calls it through JNI, so the test covers the
// path Java takes. Exceptions are checked after the lookup and again after the call, since JNI
// permits few calls while one is pending. A null Java string becomes nullopt.
std::optional<std::string> javaSnapshot() {
  JNIEnv *env = ov::jvm::env();
  LocalRef<jclass> native(env, ov::jvm::findClass(env, "com/nurv/orvale/engine/renpy/NativeRenPy"));
  jmethodID snapshot = env->GetStaticMethodID(native, "snapshot", "()Ljava/lang/String;");
  ov::jvm::throwIfException(env, "NativeRenPy.snapshot");
  LocalRef<jstring> answer(env, static_cast<jstring>(env->CallStaticObjectMethod(native, snapshot)));
  ov::jvm::throwIfException(env, "NativeRenPy.snapshot()");
  if (answer.get() == nullptr) return std::nullopt;
  return ov::jvm::utf8(env, answer);
}

// The text of "logs" up to the closing "]}".
std::string logsOf(const std::string &snapshot) {
  // A snapshot without the key gives an empty string. No expectation below is empty, so a null
  // answer turned into "" by value_or fails the comparison as well.
  const size_t start = snapshot.find("\"logs\":");
  return start == std::string::npos ? "" : snapshot.substr(start);
}

class Snapshot : public PreparedSessionTest {
 protected:
  // The 1 does not show in the JSON: a line sent with 3 is listed in the same form.
  void log(const std::string &line) { callbacks_.log(session_.get(), 1, line.c_str()); }
};

// A plain TEST, so no fixture prepares a session and the bridge is loaded by hand. The answer is a
// two-field object, not the full record filled with zeros.
TEST(SnapshotWithoutSession, AnswersStateZeroNotCompleted) {
  bridge_test::loadBridge();
  EXPECT_EQ(javaSnapshot(), std::string(R"({"state":0,"completed":false})"));
}

TEST_F(Snapshot, PreparedSessionNotYetTakenByTheEngine) { EXPECT_EQ(javaSnapshot(), std::string(kPreparedSnapshot)); }

TEST_F(Snapshot, NotificationsShowAndTheLogsAreHandedOutOnce) {
  // Set on the session directly; the values after it arrive through the callbacks.
  session_->started.store(true);
  callbacks_.state_changed(session_.get(), 3, 0);
  // 0x25 is printed in decimal as interaction 37; the 9 and the 4 appear nowhere in the JSON.
  callbacks_.interaction(session_.get(), 0x25, 9, 4);
  // In order: stage 7, done 3, total 13, flags 0x14 (printed as 20) and sequence 21. The values
  // differ, so two swapped fields would show.
  callbacks_.startup_progress(session_.get(), 7, 3, 13, 0x14, 21);
  // The largest total must be printed unsigned, as 18446744073709551615; passed through a signed
  // 64-bit type it would come out as -1.
  callbacks_.game_progress(session_.get(), 1, 40, UINT64_MAX, 8);
  log("first");
  callbacks_.log(session_.get(), 3, "second");

  const std::string body =
      R"({"state":3,"reason":0,"pythonAbi":"cp312","started":true,"completed":false,"interaction":37,"stage":7,)"
      R"("stageDone":3,"stageTotal":13,"stageFlags":20,"stageSequence":21,"firstFrame":true,"presentedFrames":0,)"
      R"("progressStatus":1,"progressSequence":8,"seen":40,"total":18446744073709551615,"error":"",)";
  EXPECT_EQ(javaSnapshot(), body + R"("logs":["first","second"]})");
  // The first answer took both lines, so only the array differs; the rest of the state is not used
  // up by reading it.
  EXPECT_EQ(javaSnapshot(), body + R"("logs":[]})");
}

TEST_F(Snapshot, FailureReportShowsStateReasonAndQuotedError) {
  // The quotes inside the text must come out as \" or the JSON string would end early.
  ov_renpy_bridge_testing_report_session_failure(*session_, "Failed to load \"libvn_substrate_cp312.so\"");
  callbacks_.state_changed(session_.get(), 6, 0);
  const std::string expected =
      R"({"state":5,"reason":6,"pythonAbi":"cp312","started":false,"completed":false,"interaction":0,"stage":0,)"
      R"("stageDone":0,"stageTotal":0,"stageFlags":0,"stageSequence":0,"firstFrame":false,"presentedFrames":0,)"
      R"("progressStatus":0,"progressSequence":0,"seen":0,"total":0,)"
      R"("error":"Failed to load \"libvn_substrate_cp312.so\"","logs":[]})";
  EXPECT_EQ(javaSnapshot(), expected);
}

TEST_F(Snapshot, EndedSessionKeepsAnsweringAsTheLastSession) {
  log("before the end");
  ov_renpy_bridge_testing_finish_session(session_);
  // With no current session left, the answer below has to come from the one that ended.
  ASSERT_EQ(ov_renpy_bridge_testing_current_session(), nullptr);
  const auto answer = javaSnapshot();
  ASSERT_TRUE(answer.has_value());
  EXPECT_NE(answer->find(R"("completed":true,)"), std::string::npos) << *answer;
  // Ending the session does not drop lines that no snapshot has handed out yet.
  EXPECT_EQ(logsOf(*answer), R"("logs":["before the end"]})");
}

TEST_F(Snapshot, RingOf130LinesGivesTheLast128ThenNone) {
  for (int i = 1; i <= 130; ++i) log("line " + std::to_string(i));
  std::string expected = R"("logs":[)";
  for (int i = 3; i <= 130; ++i) expected += (i > 3 ? ",\"line " : "\"line ") + std::to_string(i) + "\"";
  expected += "]}";
  EXPECT_EQ(logsOf(javaSnapshot().value_or("")), expected);
  EXPECT_EQ(logsOf(javaSnapshot().value_or("")), R"("logs":[]})");
}

TEST_F(Snapshot, FailedStringKeepsTheLinesForTheNextSnapshot) {
  log("kept");
  // The null argument makes the call give no string. The ring may be emptied only once there is a
  // string to carry the lines, otherwise "kept" would be lost here.
  EXPECT_EQ(ov_renpy_bridge_testing_snapshot(nullptr), nullptr);
  EXPECT_EQ(session_->logs.size(), 1u);
  EXPECT_EQ(logsOf(javaSnapshot().value_or("")), R"("logs":["kept"]})");
}

// Java decodes the quoted bytes as UTF-8: escapes stay escapes, UTF-8 arrives as its characters,
// and a byte that is not UTF-8 becomes U+FFFD.
TEST_F(Snapshot, LogTextReachesJavaQuotedAndDecoded) {
  log("a\tb\"c\\d\x01\xc3\xa9");
  // The four bytes f0 9f 98 80 are one character outside the basic plane, which modified UTF-8
  // writes differently, so this line tells real UTF-8 decoding apart. The byte ff comes back as ef
  // bf bd, which is U+FFFD.
  log("smile \xf0\x9f\x98\x80, broken \xff!");
  EXPECT_EQ(logsOf(javaSnapshot().value_or("")),
            "\"logs\":[\"a\\tb\\\"c\\\\d\\u0001\xc3\xa9\",\"smile \xf0\x9f\x98\x80, broken \xef\xbf\xbd!\"]}");
}

// A runtime stand-in whose interaction_state answers a presented-frame count.
struct InteractionStand {
  // Static, because the API table holds a plain function pointer. The values outlive a test, so
  // each test sets answer before it asks for a snapshot.
  static inline int answer = 0;
  static inline OVRenPyInteractionStateV1 received{};
  static int interactionState(RenPyRuntime *, OVRenPyInteractionStateV1 *out) {
    // Copied before anything is written, so the test sees the record as the bridge passed it.
    received = *out;
    // Written even when answer is a refusal, so the refusal test shows that the status decides and
    // not the count left in the record.
    out->presented_frames = 77;
    return answer;
  }
};
int g_runtimeToken;

class SnapshotWithRuntime : public Snapshot {
 protected:
  void installRuntime() {
    api_.interaction_state = InteractionStand::interactionState;
    // api and runtime change together under this mutex, so a reader that holds it cannot see one
    // without the other.
    std::lock_guard<std::mutex> lock(session_->runtimeMutex);
    session_->api = &api_;
    session_->runtime = reinterpret_cast<RenPyRuntime *>(&g_runtimeToken);
  }
  OVRenPyRuntimeApiV1 api_{};
};

TEST_F(SnapshotWithRuntime, PresentedFramesComeFromTheRuntimesInteractionState) {
  installRuntime();
  InteractionStand::answer = 0;
  // A leftover 5 that the call has to overwrite; without it the zero expected below could simply
  // be the initial value.
  InteractionStand::received.presented_frames = 5;
  const auto answer = javaSnapshot();
  ASSERT_TRUE(answer.has_value());
  EXPECT_NE(answer->find(R"("presentedFrames":77,)"), std::string::npos) << *answer;
  EXPECT_EQ(InteractionStand::received.size, 32u);
  EXPECT_EQ(InteractionStand::received.flags, 0u);
  EXPECT_EQ(InteractionStand::received.presented_frames, 0u) << "the record is zeroed before the call";
}

TEST_F(SnapshotWithRuntime, PresentedFramesAre0WhenTheRuntimeRefuses) {
  installRuntime();
  InteractionStand::answer = 1;
  const auto answer = javaSnapshot();
  ASSERT_TRUE(answer.has_value());
  EXPECT_NE(answer->find(R"("presentedFrames":0,)"), std::string::npos) << *answer;
}

}  // namespace

// The dialog functions of the cp312 set end to end: through the engine bridge that Java loaded
// (found by the backend's RTLD_NOLOAD lookup) to the scripted showGameDialog and back, on a JVM
// with -Xcheck:jni.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ov_jvm/jvm_harness.h"
#include "ov_jvm/platform_services.h"
#include "ov_renpy_modules/tinyfd_backend.h"

namespace services = ov::jvm::services;

namespace {

// Each test starts from a running JVM with the engine bridge loaded and the Java services reset. A
// test scripts the answer of showGameDialog, calls a dialog function, and then compares the result
// or the recorded calls.
class DialogThroughJava : public ::testing::Test {
 protected:
  void SetUp() override {
    ov::jvm::JvmOptions options;
    options.checkJni = true;
    env_ = ov::jvm::start(options);
    // Comes after the JVM start, since Java does the loading, and before any dialog call, since
    // the backend only looks for a bridge that is already loaded.
    ov::jvm::loadLibrary(ov::jvm::engineBridgePath());
    services::reset();
  }
  // A Java exception left pending would disturb the next JNI call on this thread, so each test
  // ends by checking for one.
  void TearDown() override { EXPECT_FALSE(env_->ExceptionCheck()) << "a Java exception was left pending"; }
  static std::vector<std::string> calls() { return services::calls(); }
  JNIEnv *env_ = nullptr;
};

// Two entries, so that a case passing a count of 1 shows that the count, and not the array,
// decides how many are sent.
const char *const kTwoPatterns[] = {"*.save", "*.json"};

// Pairs one dialog call with the exact JSON it must produce, member order included. The call is a
// plain function pointer, so its lambda cannot capture.
struct RequestCase {
  const char *name;
  void (*call)();
  std::string request;
};
void PrintTo(const RequestCase &c, std::ostream *os) { *os << c.name; }

class DialogRequestText : public DialogThroughJava, public ::testing::WithParamInterface<RequestCase> {};

// Comparing the whole list of calls proves both the text and that Java was called exactly once.
// The reply is empty because only the request matters here.
TEST_P(DialogRequestText, ReachesJavaExactly) {
  services::answerText("showGameDialog", "");
  GetParam().call();
  EXPECT_EQ(calls(), std::vector<std::string>{"showGameDialog(\"" + GetParam().request + "\")"});
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DialogRequestText,
    ::testing::Values(
        RequestCase{"Notify", [] { tinyfd_notifyPopup("Saved", "Slot 3 written", "info"); },
                    R"({"kind":"notify","title":"Saved","message":"Slot 3 written","icon":"info"})"},
        RequestCase{"MessageWithNegativeDefaultButton",
                    [] { tinyfd_messageBox("Quit?", "Unsaved progress", "yesno", "question", -1); },
                    R"({"kind":"message","title":"Quit?","message":"Unsaved progress","dialogType":"yesno",)"
                    R"("icon":"question","defaultButton":-1})"},
        RequestCase{"MessageNullTexts", [] { tinyfd_messageBox(nullptr, nullptr, nullptr, nullptr, 0); },
                    R"({"kind":"message","title":null,"message":null,"dialogType":null,"icon":null,)"
                    R"("defaultButton":0})"},
        RequestCase{"InputWithoutDefaultIsPassword", [] { tinyfd_inputBox("Key", "Enter the key", nullptr); },
                    R"({"kind":"input","title":"Key","message":"Enter the key","defaultInput":null,"password":true})"},
        RequestCase{"InputWithEmptyDefault", [] { tinyfd_inputBox("Name", "Your name", ""); },
                    R"({"kind":"input","title":"Name","message":"Your name","defaultInput":"","password":false})"},
        RequestCase{"SaveWithPatterns",
                    [] { tinyfd_saveFileDialog("Export", "/saves/a.save", 2, kTwoPatterns, "Saves"); },
                    R"({"kind":"save","title":"Export","defaultPath":"/saves/a.save","description":"Saves",)"
                    R"("filters":["*.save","*.json"]})"},
        RequestCase{"SaveCountBelowOne",
                    [] { tinyfd_saveFileDialog("Export", nullptr, -3, kTwoPatterns, nullptr); },
                    R"({"kind":"save","title":"Export","defaultPath":null,"description":null,"filters":[]})"},
        RequestCase{"OpenOnlyTheFirstPattern",
                    [] { tinyfd_openFileDialog("Import", "/saves", 1, kTwoPatterns, "Saves", 0); },
                    R"({"kind":"open","title":"Import","defaultPath":"/saves","description":"Saves",)"
                    R"("filters":["*.save"],"multiple":false})"},
        RequestCase{"OpenMultipleWithoutPatterns",
                    [] { tinyfd_openFileDialog("Import", "", 0, nullptr, "", 7); },
                    R"({"kind":"open","title":"Import","defaultPath":"","description":"","filters":[],)"
                    R"("multiple":true})"},
        RequestCase{"Folder", [] { tinyfd_selectFolderDialog("Library", "/sdcard"); },
                    R"({"kind":"folder","title":"Library","defaultPath":"/sdcard"})"},
        RequestCase{"ColourFromHexUnchecked",
                    [] {
                      // Both forms of the initial colour are given, and the text must win, sent as
                      // it stands even though it is no colour.
                      const unsigned char rgb[3] = {1, 2, 3};
                      tinyfd_colorChooser("Tint", "not a colour", rgb, nullptr);
                    },
                    R"({"kind":"color","title":"Tint","initialHex":"not a colour"})"},
        RequestCase{"ColourFromBytes",
                    [] {
                      // The byte 0x0a checks that a small value keeps its leading zero: the three
                      // bytes become #0aff00, in lower case.
                      const unsigned char rgb[3] = {0x0a, 0xff, 0x00};
                      tinyfd_colorChooser("Tint", nullptr, rgb, nullptr);
                    },
                    R"({"kind":"color","title":"Tint","initialHex":"#0aff00"})"},
        RequestCase{"ColourWithoutInitial", [] { tinyfd_colorChooser("Tint", nullptr, nullptr, nullptr); },
                    R"({"kind":"color","title":"Tint","initialHex":null})"},
        // A quote, a backslash, a tab, a newline, DEL and UTF-8 bytes; then bytes 1 and 31.
        RequestCase{"TitleEscapes", [] { tinyfd_notifyPopup("a\"b\\c\td\ne\x7f\xc3\xa9", "\x01\x1f", nullptr); },
                    "{\"kind\":\"notify\",\"title\":\"a\\\"b\\\\c\\u0009d\\u000ae\x7f\xc3\xa9\","
                    "\"message\":\"\\u0001\\u001f\",\"icon\":null}"}),
    [](const auto &info) { return std::string(info.param.name); });


// A scripted answer stays in force until the next one, so each one below serves all the calls that
// follow it.
TEST_F(DialogThroughJava, RepliesComeBackAsEachKindsResult) {
  services::answerText("showGameDialog", "2");
  EXPECT_EQ(tinyfd_messageBox("Quit?", "Unsaved progress", "yesnocancel", "question", 1), 2);
  EXPECT_EQ(tinyfd_notifyPopup("Saved", "Slot 3", "info"), 2);

  // The literal is split before the e because a hex escape takes every hex digit after it, and
  // \xa9e would be read as one number.
  services::answerText("showGameDialog", "Ren\xc3\xa9" "e");
  EXPECT_STREQ(tinyfd_inputBox("Name", "Your name", ""), "Ren\xc3\xa9" "e");

  services::answerText("showGameDialog", "/saves/one.save|/saves/two.save");
  EXPECT_STREQ(tinyfd_openFileDialog("Import", "/saves", 0, nullptr, "Saves", 1), "/saves/one.save|/saves/two.save");
  // The text is passed through unsplit, so a save dialog also returns both paths with the bar
  // between them.
  EXPECT_STREQ(tinyfd_saveFileDialog("Export", "/saves", 0, nullptr, "Saves"), "/saves/one.save|/saves/two.save");
  EXPECT_STREQ(tinyfd_selectFolderDialog("Library", "/sdcard"), "/saves/one.save|/saves/two.save");

  services::answerText("showGameDialog", "#1a2B3c");
  unsigned char rgb[3] = {0, 0, 0};
  EXPECT_STREQ(tinyfd_colorChooser("Tint", "#000000", nullptr, rgb), "#1a2B3c");
  // The bytes are read from the hex pairs regardless of case: 1a is 26, 2B is 43 and 3c is 60.
  EXPECT_EQ(rgb[0], 26);
  EXPECT_EQ(rgb[1], 43);
  EXPECT_EQ(rgb[2], 60);

  services::answerText("showGameDialog", "");
  EXPECT_STREQ(tinyfd_selectFolderDialog("Library", "/sdcard"), "") << "an empty reply is an answer";
  // The same empty reply that counts as an answer for a text dialog reads as 0 for a number.
  EXPECT_EQ(tinyfd_messageBox("Quit?", "m", "ok", "info", 0), 0);
  // Nine dialog calls were made above, and each one must have reached Java exactly once.
  EXPECT_EQ(calls().size(), 9u);
}

TEST_F(DialogThroughJava, ReplyMustFitTheBufferWithItsNul) {
  // 0x1ffff characters and the NUL make exactly 0x20000 bytes, the most that fits; the reply after
  // it is one character longer and must fail as a whole, not come back cut short.
  services::answerText("showGameDialog", std::string(0x1ffff, 'p'));
  const char *longest = tinyfd_selectFolderDialog("t", "p");
  ASSERT_NE(longest, nullptr);
  EXPECT_EQ(std::string(longest).size(), 0x1ffffu);
  services::answerText("showGameDialog", std::string(0x20000, 'p'));
  EXPECT_EQ(tinyfd_selectFolderDialog("t", "p"), nullptr);
  // The earlier pointer refers to the buffer of this thread, which the second request reused.
  EXPECT_STREQ(longest, "") << "the failed request overwrote the thread's reply";
}

// The bridge refuses a request above 128 KiB before Java sees it.
TEST_F(DialogThroughJava, OversizedRequestNeverReachesJava) {
  // An answer is scripted so that the null below can only come from the refused request.
  services::answerText("showGameDialog", "/sdcard");
  // The title alone is 0x20000 characters, which is 128 KiB, so the JSON around it takes the
  // request over the limit.
  const std::string longTitle(0x20000, 't');
  EXPECT_EQ(tinyfd_selectFolderDialog(longTitle.c_str(), "/"), nullptr);
  EXPECT_TRUE(calls().empty());
}

// Covers two failures on the Java side, an exception and a null answer. Callers must see the same
// empty results in both cases: 0 for a number, null for a text.
TEST_F(DialogThroughJava, JavaThrowingOrAnsweringNullGivesEmptyResults) {
  unsigned char rgb[3] = {9, 9, 9};
  services::throwOn("showGameDialog", "no activity");
  EXPECT_EQ(tinyfd_messageBox("t", "m", "ok", "info", 1), 0);
  EXPECT_EQ(tinyfd_inputBox("t", "m", nullptr), nullptr);
  EXPECT_EQ(tinyfd_colorChooser("t", nullptr, nullptr, rgb), nullptr);
  // The exception has to be cleared within the dialog call, because the engine's thread goes on
  // using JNI afterwards.
  EXPECT_FALSE(env_->ExceptionCheck());

  // Removes the scripted exception and the three calls recorded so far, which is why only two are
  // counted at the end.
  services::reset();
  services::answerNull("showGameDialog");
  EXPECT_EQ(tinyfd_notifyPopup("t", "m", "info"), 0);
  EXPECT_EQ(tinyfd_openFileDialog("t", "p", 0, nullptr, "d", 0), nullptr);
  // The colour request that failed above must not have written to the caller's bytes.
  EXPECT_EQ(rgb[0], 9);
  EXPECT_EQ(calls().size(), 2u);
}

// A std::thread starts out unknown to the JVM, so the call has to attach it to reach Java and
// detach it again before returning.
TEST_F(DialogThroughJava, ThreadTheJvmDoesNotKnowGetsItsAnswerAndIsDetached) {
  services::answerText("showGameDialog", "/sdcard/Music");
  std::string folder;
  // Starts as JNI_OK, the opposite of the expected value, so the test cannot pass unless GetEnv
  // really reports the thread as detached.
  jint after = JNI_OK;
  std::thread engine([&] {
    const char *reply = tinyfd_selectFolderDialog("Music", "/sdcard");
    // Copied here because the reply buffer belongs to this thread and must not be read after it
    // ends.
    folder = reply != nullptr ? reply : "<null>";
    JNIEnv *env = nullptr;
    // GetEnv answers for the calling thread, so the question has to be asked in here and not after
    // the join.
    after = ov::jvm::vm()->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6);
  });
  engine.join();
  EXPECT_EQ(folder, "/sdcard/Music");
  EXPECT_EQ(after, JNI_EDETACHED);
}

}  // namespace

// The excerpts of traceback.txt and log.txt that a failed run quotes, and their escaping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ov_renpy/runtime_codes.h"
#include "python_session_internal.h"
#include "session_fixture.h"

namespace fs = std::filesystem;

namespace {

// The second macro level lets OV_TEST_ABI_TAG expand before ## pastes it. With a single level the
// suite name would contain the macro's name instead of its value.
#define OV_PASTE_(a, b) a##_##b
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define ESCAPE_SUITE OV_PASTE(PythonSessionEscaping, OV_TEST_ABI_TAG)
#define ARTIFACT_SUITE OV_PASTE(PythonSessionArtifacts, OV_TEST_ABI_TAG)

struct EscapeRow {
  const char *name;
  std::string bytes;
  // Includes the terminating NUL, so a capacity of 6 leaves room for five characters.
  size_t capacity;
  const char *expected;
  // True when the input did not fit; "abcde" in a capacity of 6 fits exactly and is not a cut.
  bool cut;
};

TEST(ESCAPE_SUITE, KeepsPrintableTextAndSpellsOutEveryOtherByte) {
  // An escaped byte takes four characters. Two 0x1B bytes need eight, but a capacity of 6 holds
  // five, so the text ends after the backslash of the second escape. A carriage return is the
  // exception to escaping and becomes a line feed.
  const EscapeRow rows[] = {
      {"tab and line feed", "a\tb\nc", 64, "a\tb\nc", false},
      {"carriage return", "a\rb", 64, "a\nb", false},
      {"escape", "\x1b", 64, "\\x1B", false},
      {"utf-8", "\xc3\xa9", 64, "\\xC3\\xA9", false},
      {"nul and delete", std::string("\0\x7f", 2), 64, "\\x00\\x7F", false},
      {"space and tilde", " ~", 64, " ~", false},
      {"cut plain", "abcdefgh", 6, "abcde", true},
      {"cut inside an escape", "\x1b\x1b", 6, "\\x1B\\", true},
      {"exact fit", "abcde", 6, "abcde", false},
  };
  for (const EscapeRow &row : rows) {
    char text[80];
    // The fill makes an overrun visible: the byte at text[capacity] must still be 'Z' afterwards.
    // The first byte is then set to NUL because the function appends to an existing string, here
    // an empty one.
    memset(text, 'Z', sizeof text);
    text[0] = '\0';
    bool cut = append_escaped_excerpt(text, row.capacity, reinterpret_cast<const unsigned char *>(row.bytes.data()),
                                      row.bytes.size());
    EXPECT_STREQ(text, row.expected) << row.name;
    EXPECT_EQ(cut, row.cut) << row.name;
    EXPECT_EQ(text[row.capacity], 'Z') << row.name << ": wrote past the capacity";
  }
}

class ARTIFACT_SUITE : public ov_test::SessionFixture {
 protected:
  // Returns the text between the "---" line that follows the excerpt marker and the next line
  // starting with "---". An excerpt that held such a line itself would come back shortened.
  std::string excerpt_of(const std::string &name) {
    const std::string text = error();
    const std::string marker = "artifact." + name + ".excerpt=";
    size_t start = text.find(marker);
    if (start == std::string::npos) return "<none>";
    // The 5 skips the characters of "\n---\n", so the result starts at the first quoted byte.
    start = text.find("\n---\n", start) + 5;
    return text.substr(start, text.find("\n---", start) - start);
  }
  // Reads the byte count the report gives for a captured file, or 0 if the report has none.
  // std::stoul stops at the line feed after the digits.
  size_t captured_size(const std::string &name) {
    const std::string marker = "artifact." + name + ".bytes=";
    size_t start = error().find(marker);
    return start == std::string::npos ? 0 : std::stoul(error().substr(start + marker.size()));
  }
};

TEST_F(ARTIFACT_SUITE, AnUntouchedTracebackIsNotQuotedWhileTheNewLogIs) {
  // Written before the host exists and touched by no step, so the run has an old file to tell
  // apart from the new log.
  std::ofstream(logs + "/traceback.txt") << "from an earlier session\n";
  write_steps(R"([{"do": "log", "text": "the game ran"}, {"do": "raise", "message": "boom"}])");
  start();
  ASSERT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(result.artifact_flags, PYTHON_SESSION_ARTIFACT_UNCHANGED | PYTHON_SESSION_ARTIFACT_LOG);
  const std::string text = error();
  EXPECT_EQ(text.find("traceback.txt"), std::string::npos) << text;
  // The engine's shutdown during cleanup logs on, after the capture.
  const std::string log = read_file(logs + "/log.txt");
  // The log can grow after the capture, so only its first size bytes are compared with the quoted
  // text.
  const size_t size = captured_size("log.txt");
  EXPECT_NE(text.find("\nartifact.log.txt.status=captured\nartifact.log.txt.bytes=" + std::to_string(size) +
                      "\nartifact.log.txt.excerpt=complete\n---\n" + log.substr(0, size) + "\n---"),
            std::string::npos)
      << text;
  EXPECT_NE(log.find("the game ran"), std::string::npos);
}

TEST_F(ARTIFACT_SUITE, ASymbolicLinkIsRefusedUnread) {
  std::ofstream(tree / "elsewhere.txt") << "not for quoting\n";
  ASSERT_EQ(symlink((tree / "elsewhere.txt").c_str(), (logs + "/traceback.txt").c_str()), 0);
  write_steps(R"([{"do": "raise", "message": "boom"}])");
  start();
  ASSERT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  // Only these two bits are compared, as the log of the same run may set a flag of its own. The
  // link must be refused without also counting as a captured traceback.
  EXPECT_EQ(result.artifact_flags & (PYTHON_SESSION_ARTIFACT_REFUSED | PYTHON_SESSION_ARTIFACT_TRACEBACK),
            PYTHON_SESSION_ARTIFACT_REFUSED);
  EXPECT_NE(error().find("\nartifact.traceback.txt.status=rejected_non_regular"), std::string::npos) << error();
  EXPECT_EQ(error().find("not for quoting"), std::string::npos);
}

TEST_F(ARTIFACT_SUITE, ALongLogIsQuotedByItsTail) {
  // The 10000 letters push the log well past the 4096 bytes that are quoted, and the "b" marks the
  // end of the message.
  write_steps(R"([{"do": "log", "text": ")" + std::string(10000, 'a') + R"(b"}, {"do": "raise"}])");
  start();
  ASSERT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(result.artifact_flags, PYTHON_SESSION_ARTIFACT_LOG | PYTHON_SESSION_ARTIFACT_TRUNCATED);
  const std::string log = read_file(logs + "/log.txt");
  const size_t size = captured_size("log.txt");
  ASSERT_GT(size, 10000u);
  EXPECT_NE(error().find("artifact.log.txt.bytes=" + std::to_string(size) + "\nartifact.log.txt.excerpt=tail\n"),
            std::string::npos);
  // The tail is measured back from the captured size, not from the end of the file. With a
  // captured size of 10100, for example, it would start at offset 6004.
  EXPECT_EQ(excerpt_of("log.txt"), log.substr(size - 4096, 4096));
}

TEST_F(ARTIFACT_SUITE, ATracebackIsEscaped) {
  // The raw string leaves these escapes to the JSON parser, so the file receives a real carriage
  // return, an escape byte and the two UTF-8 bytes C3 A9.
  write_steps(R"([{"do": "traceback", "text": "line\r\u001b end \u00e9"}, {"do": "raise"}])");
  start();
  ASSERT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(result.artifact_flags, PYTHON_SESSION_ARTIFACT_TRACEBACK | PYTHON_SESSION_ARTIFACT_LOG);
  EXPECT_EQ(excerpt_of("traceback.txt"), "line\n\\x1B end \\xC3\\xA9");
}

TEST_F(ARTIFACT_SUITE, ATextThatOutgrowsTheBufferIsCutAndFlagged) {
  std::string steps = R"([{"do": "traceback", "text": ")";
  for (int i = 0; i < 6144; ++i) steps += "\\u0001";
  write_steps(steps + R"("}, {"do": "raise"}])");
  start();
  ASSERT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_NE(result.artifact_flags & PYTHON_SESSION_ARTIFACT_TRUNCATED, 0u);
  // The report fills the buffer up to the last byte, which holds the terminating NUL.
  EXPECT_EQ(error().size(), PYTHON_HOST_ERROR_CAPACITY - 1);
}

TEST_F(ARTIFACT_SUITE, AMissingLogRootIsReported) {
  start();
  // The directory goes away between creating the host and running it. The expected error 2 is
  // ENOENT, and no other artifact flag may be set.
  fs::remove_all(logs);
  ASSERT_EQ(run(), OV_RENPY_STATUS_FAILURE);  // the engine cannot open its log either
  EXPECT_EQ(result.artifact_flags, PYTHON_SESSION_ARTIFACT_UNAVAILABLE);
  EXPECT_NE(error().find("\nartifact.root.status=unavailable\nartifact.root.error=2"), std::string::npos) << error();
}

}  // namespace

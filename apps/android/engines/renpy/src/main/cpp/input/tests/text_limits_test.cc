// text from Java: what is posted to the runtime, byte for byte, and what is dropped.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "testing/engine_thread_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

namespace natives = bridge_test::natives;
using bridge_test::JavaText;
using bridge_test::RecordingRuntime;

std::string repeated(const std::string &unit, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += unit;
  return text;
}

// Both constants have to stand above kTextCases, whose initializers read them; within a file, such
// globals are initialized in order of definition.
const std::string kEuro = "\xE2\x82\xAC";      // U+20AC: 1 UTF-16 unit, 3 bytes
const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600: 2 UTF-16 units, 4 bytes

struct TextCase {
  const char *name;
  JavaText text;
  bool posted;
};
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

// The limit is 4096 UTF-8 bytes, inclusive, not characters or UTF-16 units: 1365 euros make 4095
// bytes and pass, 1366 make 4098 and are dropped, and 2048 are dropped at 6144 bytes although they
// are only 2048 units. A NUL at the start or inside drops the text; the explicit length 3 keeps
// the one between a and b, where a plain literal would be cut off.
const TextCase kTextCases[] = {
    {"Null", std::nullopt, false},
    {"EmptyIsPostedForTheRuntimeToRefuse", std::string(), true},
    {"Ascii", std::string("Hello, world"), true},
    {"Ascii4096", repeated("a", 4096), true},
    {"Ascii4097", repeated("a", 4097), false},
    {"ThreeByteCharacters4095Bytes", repeated(kEuro, 1365), true},
    {"ThreeByteCharacters4098Bytes", repeated(kEuro, 1366), false},
    {"ThreeByteCharacters6144BytesIn2048Units", repeated(kEuro, 2048), false},
    {"FourByteCharacters4096Bytes", repeated(kGrin, 1024), true},
    {"FourByteCharacters4100Bytes", repeated(kGrin, 1025), false},
    {"Nul", std::string("a\0b", 3), false},
    {"OnlyNul", std::string(1, '\0'), false},
};

class TextLimitTest : public EngineThreadTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextLimitTest, PostsTheUtf8BytesOrDropsTheText) {
  ASSERT_NE(prepareWithRuntime(), nullptr);
  EXPECT_EQ(natives::text(GetParam().text), "") << "nothing is thrown for a refused text";
  runEngineTasks();
  const auto calls = RecordingRuntime::calls();
  if (!GetParam().posted) {
    EXPECT_TRUE(calls.empty());
    // Dropped cases end here, since calls[0] does not exist and the Null case has no string to
    // dereference.
    return;
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "send_text");
  EXPECT_EQ(calls[0].runtime, RecordingRuntime::handle());
  EXPECT_EQ(calls[0].text, *GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextLimitTest, ::testing::ValuesIn(kTextCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

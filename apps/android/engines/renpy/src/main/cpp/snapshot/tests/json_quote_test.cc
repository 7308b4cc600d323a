// JSON string literals of arbitrary bytes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "testing/snapshot_testing.h"

namespace {

// The bytes and the literal expected for them, outer quotes included. std::string rather than a C
// string lets a case hold a zero byte.
struct QuoteCase {
  const char *name;
  std::string bytes;
  std::string quoted;
};

// Shows the case name in gtest's output, since the bytes may be unprintable.
void PrintTo(const QuoteCase &c, std::ostream *os) { *os << c.name; }

class JsonQuote : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(JsonQuote, QuotesByteByByte) {
  EXPECT_EQ(ov_renpy_bridge_testing_json_quote(GetParam().bytes), GetParam().quoted);
}

// The Nul case passes its length, 3, because a string made from the literal alone would end at the
// zero byte. Raw strings show the expected backslashes as they appear in the output; cases with
// bytes from 0x7F on use ordinary literals, where \x stands for the byte itself.
INSTANTIATE_TEST_SUITE_P(
    Bytes, JsonQuote,
    ::testing::Values(QuoteCase{"Empty", "", R"("")"}, QuoteCase{"Plain", "plain text / 42", R"("plain text / 42")"},
                      QuoteCase{"QuoteAndBackslash", R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
                      QuoteCase{"TabNewlineReturn", "\t\n\r", R"("\t\n\r")"},
                      QuoteCase{"Nul", std::string("a\0b", 3), R"("a\u0000b")"},
                      // Backspace and form feed have no short escape here.
                      QuoteCase{"OtherControls", "\x01\x08\x0b\x0c\x1b\x1f",
                                R"("\u0001\u0008\u000b\u000c\u001b\u001f")"},
                      QuoteCase{"DeleteIsCopied", "\x7f", "\"\x7f\""},
                      QuoteCase{"Utf8PassesThrough", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                                "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
                      QuoteCase{"InvalidUtf8IsCopied", "\xff\xc3(\x80", "\"\xff\xc3(\x80\""},
                      QuoteCase{"MixedLine", "a\tb\"c\\d\x01\xc3\xa9", "\"a\\tb\\\"c\\\\d\\u0001\xc3\xa9\""}),
    [](const ::testing::TestParamInfo<QuoteCase> &info) { return std::string(info.param.name); });

}  // namespace

/*
 * Pins the grammar of two text settings, the comma-separated feature list and the space-separated
 * variant, at both sides of their limits. Each table feeds one string per row to a validator and
 * compares the yes or no answer. Separate tests cover the total byte limit, which can refuse a
 * string whose words and word count are fine.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime_abi_rules.h"

namespace {

// Puts the separator only between words, so the result has no empty word at either end. With
// distinct set, a letter is added by index, giving ta,tb,tc: sorted and free of duplicates, as the
// feature list demands.
std::string joined(int count, const std::string &word, char sep, bool distinct) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += sep;
    s += word;
    if (distinct) s += static_cast<char>('a' + i);
  }
  return s;
}

TEST(FeatureList, Grammar) {
  const struct {
    const char *name;
    std::string list;
    bool valid;
  } cases[] = {
      {"empty means none", "", true},
      {"one token", "https", true},
      {"sorted pair", "a,b", true},
      {"prefix sorts first", "ab,abc", true},
      {"reversed", "b,a", false},
      {"longer before its prefix", "abc,ab", false},
      {"duplicate", "a,a", false},
      {"leading comma", ",a", false},
      {"doubled comma", "a,,b", false},
      {"trailing comma", "a,", false},
      {"later bytes allowed", "a0+-.", true},
      {"digit first", "0a", false},
      {"upper case", "Https", false},
      {"space", "a, b", false},
      {"underscore", "a_b", false},
      {"32-byte token", std::string(32, 'x'), true},
      {"33-byte token", std::string(33, 'x'), false},
      {"16 tokens", joined(16, "t", ',', true), true},
      {"17 tokens", joined(17, "t", ',', true), false},
      {"non-ASCII", "caf\xc3\xa9", false},
  };
  // Sorting is strict, so equal neighbours fail, and a prefix must come before the longer token:
  // ab,abc passes and abc,ab does not.
  for (const auto &c : cases)
    EXPECT_EQ(ov_renpy_feature_list_valid(c.list.c_str()), c.valid) << c.name;
  // A null list counts as valid, the same answer as for an empty one.
  EXPECT_TRUE(ov_renpy_feature_list_valid(nullptr));
}

TEST(FeatureList, ByteLimitIsFiveHundredEleven) {
  // 16 tokens of 32 bytes with 15 commas is 527 bytes: over the limit although every token fits.
  std::string list;
  for (int i = 0; i < 16; ++i) {
    if (i) list += ',';
    list += static_cast<char>('a' + i) + std::string(31, 'x');
  }
  ASSERT_EQ(list.size(), 527u);
  EXPECT_FALSE(ov_renpy_feature_list_valid(list.c_str()));
  // The last token starts at byte 495 (15 times 33), so 16 of its bytes remain and only the length
  // has changed the answer.
  list.resize(511);  // cut inside the last token: still sorted and well formed
  EXPECT_TRUE(ov_renpy_feature_list_valid(list.c_str()));
}

// Unlike features, words may repeat and need no order: sixteen copies of w pass, and the
// seventeenth breaks the count limit.
TEST(Variant, Grammar) {
  const struct {
    const char *name;
    std::string variant;
    bool valid;
  } cases[] = {
      {"empty means large pc", "", true},
      {"default", "large pc", true},
      {"mixed characters", "Phone_9 touch", true},
      {"16 words", joined(16, "w", ' ', false), true},
      {"17 words", joined(17, "w", ' ', false), false},
      {"two spaces", "large  pc", false},
      {"leading space", " large", false},
      {"trailing space", "large ", false},
      {"32-byte word", std::string(32, 'w'), true},
      {"33-byte word", std::string(33, 'w'), false},
      {"hyphen", "large-pc", false},
      {"tab", "large\tpc", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ov_renpy_variant_valid(c.variant.c_str()), c.valid) << c.name;
  EXPECT_TRUE(ov_renpy_variant_valid(nullptr));
}

TEST(Variant, FewerThanTwoHundredFiftySixBytes) {
  // Eight 32-byte words and seven spaces are 263 bytes; seven words and a shorter eighth fit.
  std::string v = joined(8, std::string(32, 'w'), ' ', false);
  EXPECT_FALSE(ov_renpy_variant_valid(v.c_str()));
  // Seven words with their spaces take 231 bytes, leaving 24 for the eighth; 255 is the longest
  // length below the limit.
  v.resize(255);
  EXPECT_TRUE(ov_renpy_variant_valid(v.c_str()));
}

}  // namespace

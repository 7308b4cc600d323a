// The libiconv stand-in: conversions as GNU libiconv documents them over glibc's converters, the
// descriptor forms, the control requests, and its own call counts and injected failures.
#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ov_platform/libiconv.h"
#include "ov_platform/libiconv_control.h"

namespace {

// Converts all of input; answers the output, or "!<errno>" where the converter stopped.
std::string Convert(libiconv_t cd, const std::string &input) {
  // libiconv takes a mutable pointer and moves it along, so the const input is copied first.
  std::vector<char> in(input.begin(), input.end());
  char out[64] = {};
  char *in_p = in.data(), *out_p = out;
  size_t in_left = in.size(), out_left = sizeof out;
  // Output written before the stop is dropped, so a failing case is compared by its error number
  // alone.
  if (libiconv(cd, &in_p, &in_left, &out_p, &out_left) == (size_t)-1) return "!" + std::to_string(errno);
  // The converter has moved out_p to the end of what it wrote, so the range gives the exact length
  // and keeps zero bytes inside the text.
  return std::string(out, out_p);
}

TEST(Libiconv, ConvertsAsGlibcDoesWithTheSuffixesAndTheirControls) {
  struct Case {
    const char *to;
    const char *from;
    std::string input;
    // A std::string with an explicit length, because the UTF-16LE answer holds a zero byte: "A"
    // becomes 41 00 and U+20AC becomes AC 20, four bytes in all, where a C string would end after
    // the first.
    std::string expected;
  } const kCases[] = {
      {"ISO-8859-1", "UTF-8", "caf\xc3\xa9", "caf\xe9"},
      {"UTF-8", "latin1", "\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},
      {"UTF-16LE", "UTF-8", "A\xe2\x82\xac", std::string("A\0\xac\x20", 4)},
      {"ASCII", "UTF-8", "\xe2\x82\xac", "!" + std::to_string(EILSEQ)},
      {"ASCII//TRANSLIT", "UTF-8", "\xe2\x82\xac", "EUR"},
      {"ASCII//IGNORE", "UTF-8", "a\xc3\xa9z", "!" + std::to_string(EILSEQ)},  // glibc: dropped, but reported
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.to) + " <- " + c.from);
    // Each row opens its own converter, so a row that stops with EILSEQ leaves no state behind for
    // the next.
    libiconv_t cd = libiconv_open(c.to, c.from);
    ASSERT_NE(cd, (libiconv_t)-1);
    EXPECT_EQ(Convert(cd, c.input), c.expected);
    EXPECT_EQ(libiconv_close(cd), 0);
  }
}

TEST(Libiconv, ControlRequestsReportAndChangeTheConverter) {
  libiconv_t cd = libiconv_open("ASCII", "UTF-8");
  ASSERT_NE(cd, (libiconv_t)-1);
  int value = -1;
  ASSERT_EQ(libiconvctl(cd, OV_ICONV_TRIVIALP, &value), 0);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(libiconvctl(cd, OV_ICONV_GET_TRANSLITERATE, &value), 0);
  EXPECT_EQ(value, 0);
  // The same three bytes are refused here and give "EUR" after the request below, which shows that
  // the request acts on a converter already open, even after a failed conversion.
  EXPECT_EQ(Convert(cd, "\xe2\x82\xac"), "!" + std::to_string(EILSEQ));
  value = 1;
  ASSERT_EQ(libiconvctl(cd, OV_ICONV_SET_TRANSLITERATE, &value), 0);
  EXPECT_EQ(Convert(cd, "\xe2\x82\xac"), "EUR");
  ASSERT_EQ(libiconvctl(cd, OV_ICONV_GET_TRANSLITERATE, &value), 0);
  EXPECT_EQ(value, 1);
  // 99 is meant to match no request, so the answer must be -1 with EINVAL.
  EXPECT_EQ(libiconvctl(cd, 99, &value), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(libiconv_close(cd), 0);

  // Two spellings of one encoding: the converter must count as trivial although the names differ
  // as text.
  libiconv_t same = libiconv_open("utf8", "UTF-8");
  ASSERT_EQ(libiconvctl(same, OV_ICONV_TRIVIALP, &value), 0);
  EXPECT_EQ(value, 1);
  libiconv_close(same);
}

TEST(Libiconv, OpenIntoUsesTheCallersStorage) {
  libiconv_allocation_t storage;
  ASSERT_EQ(libiconv_open_into("ISO-8859-1", "UTF-8", &storage), 0);
  // The address of the storage serves as the descriptor, so the storage must stay in place until
  // the close.
  EXPECT_EQ(Convert((libiconv_t)&storage, "\xc3\xa9"), "\xe9");
  // The storage lives on the stack, so closing must succeed without handing this memory to the
  // heap.
  EXPECT_EQ(libiconv_close((libiconv_t)&storage), 0);
}

TEST(Libiconv, RefusesWhatItCannotOpenOrDoesNotKnow) {
  // Cleared first, so the EINVAL below has to come from this open.
  errno = 0;
  EXPECT_EQ(libiconv_open("NOT-AN-ENCODING", "UTF-8"), (libiconv_t)-1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(libiconv_open(std::string(200, 'A').c_str(), "UTF-8"), (libiconv_t)-1);
  EXPECT_EQ(errno, EINVAL);
  // Zero-filled memory that no open call has set up; both close and convert must answer EBADF for
  // it.
  int garbage[64] = {};
  EXPECT_EQ(libiconv_close((libiconv_t)garbage), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(Convert((libiconv_t)garbage, "x"), "!" + std::to_string(EBADF));
}

TEST(Libiconv, NamesAndTheListOfEncodings) {
  struct {
    const char *name;
    const char *canonical;
  } const kNames[] = {{"utf8", "UTF-8"}, {"Latin1", "ISO-8859-1"}, {"windows-1252", "CP1252"},
                      {"sjis", "SHIFT_JIS"}, {"NOT-KNOWN", "NOT-KNOWN"}};
  // A name without a known canonical form comes back with its own text, as the last row expects.
  for (const auto &n : kNames) EXPECT_STREQ(iconv_canonicalize(n.name), n.canonical) << n.name;

  std::vector<std::string> first_names;
  // The callback has no captures, so it converts to a plain function pointer; the vector reaches
  // it through the data argument.
  libiconvlist(
      [](unsigned count, const char *const *names, void *data) {
        EXPECT_GT(count, 0u);
        static_cast<std::vector<std::string> *>(data)->push_back(names[0]);
        return 0;
      },
      &first_names);
  ASSERT_FALSE(first_names.empty());
  EXPECT_EQ(first_names.front(), "UTF-8");
  int calls = 0;
  // The first call raises the counter to 1 and answers 0, the second raises it to 2 and answers 1,
  // so the counter must stay at 2.
  libiconvlist([](unsigned, const char *const *, void *data) { return ++*static_cast<int *>(data) == 2 ? 1 : 0; }, &calls);
  EXPECT_EQ(calls, 2) << "a non-zero answer stops the listing";
}

TEST(Libiconv, CountsCallsAndFailsTheNextCallOnRequest) {
  // Starts the counts afresh, so the totals at the end cover this test alone.
  ov_libiconv_reset();
  ov_libiconv_fail_next(OV_LIBICONV_OPEN, ENOMEM);
  EXPECT_EQ(libiconv_open("UTF-8", "UTF-8"), (libiconv_t)-1);
  EXPECT_EQ(errno, ENOMEM);
  libiconv_t cd = libiconv_open("UTF-8", "UTF-8");
  ASSERT_NE(cd, (libiconv_t)-1);
  // The injected error hits one conversion; the same descriptor converts "x" normally straight
  // afterwards.
  ov_libiconv_fail_next(OV_LIBICONV_CONVERT, E2BIG);
  EXPECT_EQ(Convert(cd, "x"), "!" + std::to_string(E2BIG));
  EXPECT_EQ(Convert(cd, "x"), "x");
  libiconv_set_relocation_prefix("/a", "/b");
  libiconv_close(cd);
  // Failed calls count too: one injected failure and one success make two opens, and the
  // conversions add up the same way.
  EXPECT_EQ(ov_libiconv_calls(OV_LIBICONV_OPEN), 2u);
  EXPECT_EQ(ov_libiconv_calls(OV_LIBICONV_CONVERT), 2u);
  EXPECT_EQ(ov_libiconv_calls(OV_LIBICONV_CLOSE), 1u);
  EXPECT_EQ(ov_libiconv_calls(OV_LIBICONV_SET_RELOCATION_PREFIX), 1u);
}

}  // namespace

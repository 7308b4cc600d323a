// The text shaper in a real interpreter, on real fonts: DejaVu from Debian, a Hebrew subset of it
// as the fallback font, and small fonts made by the test build for the glyph and bitmap limits.
#include <cstring>
#include <string>

#include "module_test_support.h"

namespace {

#define SHAPER_SUITE OV_PASTE(TextShaper, OV_TEST_ABI_TAG)

// These are compared as whole texts with what eval returns for a raised exception. The colon in
// each also tells check_rows that the message matters and not just the type.
const char options_refused[] = "ValueError: Text shaping options exceed their supported range.";
const char text_limit[] = "ValueError: Text shaping exceeds its character limit.";
const char invalid_scalar[] = "ValueError: Text contains an invalid Unicode scalar.";
const char font_limit[] = "ValueError: Font data or face index exceeds its limit.";
const char not_bytes[] = "ValueError: Font data must be bytes.";
const char not_opened[] = "ValueError: The selected font face could not be opened.";
const char no_unicode_map[] = "ValueError: The selected font has no Unicode character map.";
const char glyph_limit[] = "ValueError: Shaping exceeded its glyph limit.";

class SHAPER_SUITE : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // shape fills in ordinary arguments so that a test names only what it varies, and options left
    // out are not passed on, which leaves them to the module's defaults. The font is compared with
    // None because b'' must reach the shaper as an empty font. alphas takes each fourth byte from
    // the fourth on, which is the alpha channel.
    ASSERT_EQ(run(std::string("SANS, SERIF, FONTS = '") + OV_TEST_DEJAVU_SANS + "', '" + OV_TEST_DEJAVU_SERIF +
                  "', '" + OV_TEST_FONTS_DIR + "'\n" +
                  "def _read(path):\n"
                  "    with open(path, 'rb') as f:\n"
                  "        return f.read()\n"
                  "sans, serif = _read(SANS), _read(SERIF)\n"
                  "hebrew, huge = _read(FONTS + '/hebrew-subset.ttf'), _read(FONTS + '/huge-glyph.ttf')\n"
                  "multiply, macroman = _read(FONTS + '/multiply.ttf'), _read(FONTS + '/no-unicode-map.ttf')\n"
                  "def shape(text, font=None, size=24.0, direction='ltr', language='en', **options):\n"
                  "    return c._shape_text(sans if font is None else font, 0, text, size, direction, language,\n"
                  "                         **options)\n"
                  "def column(result, key):\n"
                  "    return [g[key] for g in result['glyphs']]\n"
                  "def alphas(result):\n"
                  "    return sorted({a for g in result['glyphs'] for a in g['rgba'][3::4]})\n"
                  "def metrics(result):\n"
                  "    return (result['ascent'], result['descent'], result['height'])\n"),
              "");
  }

  // Evaluates each row's expression: a result is named by its type, a refusal by "Type: message"
  // (a row expecting only "Type" matches any message of that type).
  struct Row {
    const char *name, *expression, *expected;
  };
  // The expression is wrapped in type(), so a large result comes back as a short name. 'dict'
  // arrives with its quotes, which are cut off. An exception has no leading quote: it is compared
  // whole, or cut to "TypeError" when the row expects a bare type.
  void check_rows(std::initializer_list<Row> rows) {
    for (const Row &row : rows) {
      std::string got = eval(std::string("type(") + row.expression + ").__name__");
      if (got.size() > 1 && got.front() == '\'') got = got.substr(1, got.size() - 2);
      else if (std::strchr(row.expected, ':') == nullptr) got = got.substr(0, got.find(':'));
      EXPECT_EQ(got, row.expected) << row.name << ": " << row.expression;
    }
  }
};

// Values on a bound are paired with values just past it. The rows with two faults fix the order of
// the checks: options first, then text, then font.
TEST_F(SHAPER_SUITE, ShapingLimitsPassAtTheirBoundAndRefuseBeyondIt) {
  // Each a makes five glyphs, so 6553 letters give 32765 and 6554 give 32770, over the limit of
  // 32768. The Greek letters split the text into runs: 30000 + 3 + 2765 is exactly 32768 and a
  // fourth alpha makes 32769. No single run is too long there, so the count must add up over the
  // whole call. Size 1 keeps the bitmaps tiny, so the memory limit does not strike first.
  check_rows({
      {"8192 scalars", "shape(' ' * 8192, size=1.0)", "dict"},
      {"8193 scalars", "shape(' ' * 8193, size=1.0)", text_limit},
      {"U+0000", "shape('a\\0')", invalid_scalar},
      {"lone surrogate", "shape('a\\ud800b')", invalid_scalar},
      {"size 1", "shape('a', size=1.0)", "dict"},
      {"size 512", "shape('a', size=512.0)", "dict"},
      {"size 0.5", "shape('a', size=0.5)", options_refused},
      {"size 513", "shape('a', size=513.0)", options_refused},
      {"size infinite", "shape('a', size=math.inf)", options_refused},
      {"size NaN", "shape('a', size=math.nan)", options_refused},
      {"bold 8", "shape('a', bold=8.0)", "dict"},
      {"bold -0.0", "shape('a', bold=-0.0)", "dict"},
      {"bold -1", "shape('a', bold=-1.0)", options_refused},
      {"bold 9", "shape('a', bold=9.0)", options_refused},
      {"bold NaN", "shape('a', bold=math.nan)", options_refused},
      {"fallback bold 9", "shape('a', fallback_bold=9)", options_refused},
      {"fallback bold -0.5", "shape('a', fallback_bold=-0.5)", options_refused},
      {"fallback bold text", "shape('a', fallback_bold='x')", "TypeError"},
      {"fallback italic unreadable", "shape('a', fallback_italic=host)", "dict"},
      {"outline 64", "shape('a', outline=64.0)", "dict"},
      {"outline 65", "shape('a', outline=65.0)", options_refused},
      {"outline -1", "shape('a', outline=-1.0)", options_refused},
      {"language of 64 bytes", "shape('a', language='x' * 64)", "dict"},
      {"language of 65 bytes", "shape('a', language='x' * 65)", options_refused},
      {"language of 33 two-byte letters", "shape('a', language='\\u00e9' * 33)", options_refused},
      {"direction ttb", "shape('a', direction='ttb')", "dict"},
      {"direction LTR", "shape('a', direction='LTR')", options_refused},
      {"direction l", "shape('a', direction='l')", options_refused},
      {"direction rtlx", "shape('a', direction='rtlx')", options_refused},
      {"direction empty", "shape('a', direction='')", options_refused},
      {"options before text", "shape('\\0', size=0.5)", options_refused},
      {"text before font", "shape('\\0', font=b'')", invalid_scalar},
      {"text of bytes", "c._shape_text(sans, 0, b'a', 24.0, 'ltr', 'en')", "TypeError"},
      {"empty font", "shape('a', font=b'')", font_limit},
      {"font of 64 MiB", "shape('a', font=bytes(64 * 1024 * 1024))", not_opened},
      {"font over 64 MiB", "shape('a', font=bytes(64 * 1024 * 1024 + 1))", font_limit},
      {"face index -1", "c._shape_text(sans, -1, 'a', 24.0, 'ltr', 'en')", font_limit},
      {"face index past the file", "c._shape_text(sans, 1, 'a', 24.0, 'ltr', 'en')", not_opened},
      {"font as text", "shape('a', font='sans')", not_bytes},
      {"fallback as text", "shape('a', fallback_bytes='sans')", not_bytes},
      {"fallback not a font", "shape('a', fallback_bytes=b'\\0' * 64)", not_opened},
      {"no Unicode map", "shape('A', font=macroman)", no_unicode_map},
      // "a" becomes five glyphs in the multiplying font.
      {"buffer of 32765 glyphs", "shape('a' * 6553, font=multiply, size=1.0)", "dict"},
      {"buffer of 32770 glyphs", "shape('a' * 6554, font=multiply, size=1.0)", glyph_limit},
      {"call of 32768 glyphs", "shape('a' * 6000 + '\\u03b1' * 3 + 'a' * 553, font=multiply, size=1.0)", "dict"},
      {"call of 32769 glyphs", "shape('a' * 6000 + '\\u03b1' * 4 + 'a' * 553, font=multiply, size=1.0)",
       glyph_limit},
      {"glyph over 4096 pixels", "shape('A', font=huge, size=512.0)",
       "ValueError: The glyph bitmap exceeds its supported format or size."},
  });
  // The row above sees only that a dict came back, so the number of glyphs behind the bound is
  // confirmed here.
  EXPECT_EQ(eval("len(shape('a' * 6553, font=multiply, size=1.0)['glyphs'])"), "32765");
}

// Clusters are indexes into the text with an exclusive end, so each letter of Hello covers one
// index. Bitmaps are packed without row padding, which makes the length width * rows * 4.
TEST_F(SHAPER_SUITE, HelloHasOneGlyphAClusterWithWhiteBitmapsOfItsSize) {
  ASSERT_EQ(run("r = shape('Hello')\ng = r['glyphs']"), "");
  EXPECT_EQ(eval("list(r)"), "['ascent', 'descent', 'height', 'glyphs']");
  EXPECT_EQ(eval("list(g[0])"),
            "['glyph_id', 'cluster', 'cluster_end', 'advance_x', 'advance_y', 'offset_x', 'offset_y', 'left', "
            "'top', 'width', 'rows', 'rgba', 'font_index']");
  EXPECT_EQ(eval("[type(v).__name__ for v in g[0].values()]"),
            "['int', 'int', 'int', 'float', 'float', 'float', 'float', 'int', 'int', 'int', 'int', 'bytes', 'int']");
  EXPECT_EQ(eval("[type(r[k]).__name__ for k in ('ascent', 'descent', 'height')]"), "['float', 'float', 'float']");
  EXPECT_EQ(eval("[(x['cluster'], x['cluster_end'], x['font_index']) for x in g]"),
            "[(0, 1, 0), (1, 2, 0), (2, 3, 0), (3, 4, 0), (4, 5, 0)]");
  ASSERT_EQ(run("ids = column(r, 'glyph_id')"), "");
  // Glyph 0 is .notdef, so its absence means the font has each letter. The two l share an id,
  // leaving four different ids among five glyphs.
  EXPECT_EQ(eval("(0 in ids, ids[2] == ids[3], len(set(ids)))"), "(False, True, 4)");
  EXPECT_EQ(eval("all(x['width'] > 0 and x['rows'] > 0 and len(x['rgba']) == x['width'] * x['rows'] * 4 for x in g)"),
            "True");
  EXPECT_EQ(eval("{b for x in g for i, b in enumerate(x['rgba']) if i % 4 != 3}"), "{255}");
  EXPECT_EQ(eval("g[2]['rgba'] == g[3]['rgba'] and g[2]['width'] == g[3]['width']"), "True") << "both l";
  // The capital H must be taller than the e and start higher above the baseline.
  EXPECT_EQ(eval("(g[0]['rows'] > g[1]['rows'], g[0]['top'] > g[1]['top'], all(x['advance_x'] > 0 for x in g))"),
            "(True, True, True)");
  EXPECT_EQ(eval("set(column(r, 'advance_y')) | set(column(r, 'offset_y'))"), "{0.0}");
  // The descent is negative, as it is measured downwards from the baseline, so ascent - descent is
  // the full extent and the line height may not be smaller.
  EXPECT_EQ(eval("r['ascent'] > 0 > r['descent'] and r['height'] >= r['ascent'] - r['descent']"), "True");
  // The same text at twice the size gives glyphs about twice as big.
  ASSERT_EQ(run("big = shape('Hello', size=48.0)['glyphs']"), "");
  // The ratios have some room because sizes in whole pixels don't double exactly.
  EXPECT_EQ(eval("all(1.8 < b['rows'] / x['rows'] < 2.2 and 1.6 < b['advance_x'] / x['advance_x'] < 2.4 "
                 "for b, x in zip(big, g))"),
            "True");
}

// Empty text is no error: the face is still opened and its metrics are returned, the same as for a
// text with glyphs.
TEST_F(SHAPER_SUITE, EmptyTextHasTheFaceMetricsAndNoGlyphs) {
  EXPECT_EQ(eval("(shape('')['glyphs'], metrics(shape('')) == metrics(shape('a')))"), "([], True)");
  EXPECT_EQ(eval("c._font_coverage(sans, 0, '')"), "[]");
}

// The serif font has no Hebrew letters, so clusters 2 and 3 come from the fallback, which
// font_index 1 marks.
TEST_F(SHAPER_SUITE, MissingClustersFallBackToTheSecondFont) {
  ASSERT_EQ(run("mixed = shape('ab\\u05d0\\u05d1', font=serif, language='he', fallback_bytes=hebrew)"), "");
  EXPECT_EQ(eval("[(g['cluster'], g['font_index']) for g in mixed['glyphs']]"), "[(0, 0), (1, 0), (2, 1), (3, 1)]");
  EXPECT_EQ(eval("0 in column(mixed, 'glyph_id')"), "False");
  // A fallback glyph must look exactly as if the second font had been chosen directly at the same
  // size.
  EXPECT_EQ(eval("column(mixed, 'rgba')[2:] == column(shape('\\u05d0\\u05d1', font=hebrew), 'rgba')"), "True");
  // The fallback face's metrics count once one of its glyphs is used, and only then.
  ASSERT_EQ(run("latin, heb = metrics(shape('ab', font=serif)), metrics(shape('\\u05d0', font=hebrew))\n"
                "asc, desc = max(latin[0], heb[0]), min(latin[1], heb[1])\n"
                "expected = (asc, desc, max(latin[2], heb[2], asc - desc))"),
            "");
  // The merged metrics take the higher ascent and the lower descent, and the height grows to
  // ascent - descent if neither font's height covers that. Checking that the two fonts differ
  // keeps the comparison from passing trivially.
  EXPECT_EQ(eval("latin != heb and metrics(mixed) == expected"), "True");
  EXPECT_EQ(eval("metrics(shape('ab', font=serif, fallback_bytes=hebrew)) == latin"), "True");

  // Without a fallback font the primary font's .notdef stands in.
  EXPECT_EQ(eval("[(g['glyph_id'] == 0, g['font_index']) for g in shape('a\\u05d0', font=serif)['glyphs']]"),
            "[(False, 0), (True, 0)]");
  // A glyph missing from both fonts stays .notdef of the fallback font.
  EXPECT_EQ(eval("[(g['glyph_id'], g['font_index']) for g in "
                 "shape('\\u05d0\\u4e00', font=serif, fallback_bytes=hebrew)['glyphs']][1]"),
            "(0, 1)");
}

// A fallback style left out follows the primary one, while an explicit 0 turns it off. Leaving it
// out and passing 0 therefore have to stay distinguishable. The letter is always drawn from the
// fallback font, so its width shows which style was applied.
TEST_F(SHAPER_SUITE, FallbackTakesItsOwnStyleOrThePrimaryOne) {
  ASSERT_EQ(run("def hebrew_width(**style):\n"
                "    r = shape('\\u05d0', font=serif, fallback_bytes=hebrew, **style)\n"
                "    return r['glyphs'][0]['width']\n"
                "plain = hebrew_width()"),
            "");
  // 24 pixels a em embolden by 2 pixels.
  EXPECT_EQ(eval("(hebrew_width(bold=1.0) - plain, hebrew_width(bold=1.0, fallback_bold=0.0) - plain, "
                 "hebrew_width(fallback_bold=1) - plain)"),
            "(2, 0, 2)");
  // The last case gives a string for the italic option: it is taken by its truth value, so it
  // needs no number.
  EXPECT_EQ(eval("(hebrew_width(italic=1) > plain, hebrew_width(italic=1, fallback_italic=0) == plain, "
                 "hebrew_width(fallback_italic='yes') > plain)"),
            "(True, True, True)");
}

// The direction applies to the whole text and no bidi reordering happens here. With ltr the Hebrew
// letters keep their rising clusters, and with rtl the Latin letters are emitted backwards too.
// The text has 11 scalars, so the clusters run from 10 down to 0, with the same set of glyphs.
TEST_F(SHAPER_SUITE, RightToLeftEmitsRunsAndFallbackSubRunsFromTheEnd) {
  ASSERT_EQ(run("t = 'abc \\u05d0\\u05d1\\u05d2 def'"), "");
  EXPECT_EQ(eval("column(shape(t, direction='rtl'), 'cluster') == list(range(len(t) - 1, -1, -1))"), "True");
  EXPECT_EQ(eval("column(shape(t), 'cluster') == list(range(len(t)))"), "True");
  EXPECT_EQ(eval("sorted(column(shape(t, direction='rtl'), 'glyph_id')) == sorted(column(shape(t), 'glyph_id'))"),
            "True");

  // One Hebrew run (digits join the script before them) cut into fallback and primary sub-runs.
  ASSERT_EQ(run("h = '\\u05d0\\u05d112\\u05d2\\u05d3'\n"
                "def order(direction):\n"
                "    r = shape(h, font=serif, direction=direction, fallback_bytes=hebrew)\n"
                "    return [(g['cluster'], g['font_index']) for g in r['glyphs']]"),
            "");
  // The letters at 0, 1, 4 and 5 need the fallback and the digits at 2 and 3 stay with the primary
  // font. From the end this gives the pairs 5 4, 3 2 and 1 0. Emitting the sub-runs in text order
  // while reversing inside each would give 1 0 first.
  EXPECT_EQ(eval("order('rtl')"), "[(5, 1), (4, 1), (3, 0), (2, 0), (1, 1), (0, 1)]");
  EXPECT_EQ(eval("order('ltr')"), "[(0, 1), (1, 1), (2, 0), (3, 0), (4, 1), (5, 1)]");

  // The y axis points up, so text running from top to bottom advances by negative amounts and does
  // not move sideways.
  EXPECT_EQ(eval("all(g['advance_y'] < 0 and g['advance_x'] == 0 for g in shape('ab', direction='ttb')['glyphs'])"),
            "True");
}

// Unicode has no single character for x with an acute accent, so the letter and its mark remain
// two glyphs. Both report the range 0 to 2, and the y follows as 2 to 3.
TEST_F(SHAPER_SUITE, CombiningMarksStayInTheClusterOfTheirLetter) {
  // Were the mark a run of its own it would be shaped alone, as cluster 1.
  EXPECT_EQ(eval("[(g['cluster'], g['cluster_end']) for g in shape('x\\u0301y')['glyphs']]"),
            "[(0, 2), (0, 2), (2, 3)]");
}

TEST_F(SHAPER_SUITE, StylesChangeTheBitmaps) {
  ASSERT_EQ(run("plain = shape('Hello')['glyphs']"), "");
  // Any bold value only switches emboldening on: a tenth of 24 pixels, widening bitmap and advance.
  EXPECT_EQ(eval("shape('Hello', bold=0.1) == shape('Hello', bold=8.0)"), "True");
  // A tenth of 24 is 2.4, of which 2 whole pixels are used. The advance has to grow with the
  // bitmap, or emboldened letters would run into each other.
  EXPECT_EQ(eval("[(b['width'] - p['width'], b['advance_x'] - p['advance_x']) for b, p in "
                 "zip(shape('Hello', bold=0.1)['glyphs'], plain)]"),
            "[(2, 2.0), (2, 2.0), (2, 2.0), (2, 2.0), (2, 2.0)]");
  // At size 9 a tenth is 0.9, which comes to no whole pixel, so bold changes nothing.
  EXPECT_EQ(eval("[(b['width'] - p['width'], b['advance_x'] - p['advance_x']) for b, p in "
                 "zip(shape('Hello', bold=1.0, size=9.0)['glyphs'], shape('Hello', size=9.0)['glyphs'])]"),
            "[(0, 0.0), (0, 0.0), (0, 0.0), (0, 0.0), (0, 0.0)]")
      << "below 10 pixels a em the strength is 0";
  // An outline of 2 adds at least 2 pixels on each side, hence 4 in both dimensions, and moves the
  // left edge outwards.
  EXPECT_EQ(eval("all(o['width'] >= p['width'] + 4 and o['rows'] >= p['rows'] + 4 and o['left'] < p['left'] "
                 "for o, p in zip(shape('Hello', outline=2.0)['glyphs'], plain))"),
            "True");
  // Index 2 is the first l, a tall narrow stem whose slant clearly widens it.
  EXPECT_EQ(eval("[i['width'] > p['width'] for i, p in zip(shape('Hello', italic=1)['glyphs'], plain)][2]"), "True");
  EXPECT_EQ(eval("shape(' ', bold=1.0)['glyphs'][0]['advance_x'] - shape(' ')['glyphs'][0]['advance_x']"), "2.0")
      << "an empty bitmap still widens its advance";
}

// One-bit rendering has to survive each later style step. Emboldening, outlining or slanting must
// not bring partly covered pixels back.
TEST_F(SHAPER_SUITE, AntialiasOffGivesOnlyFullAndEmptyPixels) {
  EXPECT_EQ(eval("alphas(shape('Hello', antialias=0))"), "[0, 255]");
  EXPECT_EQ(eval("alphas(shape('Hello', antialias=0, bold=1.0))"), "[0, 255]") << "emboldened one-bit bitmaps";
  EXPECT_EQ(eval("alphas(shape('Hello', antialias=0, outline=1.5, italic=1))"), "[0, 255]");
  // The ordinary rendering has many alpha levels, so the two-level results above do come from the
  // option.
  EXPECT_EQ(eval("len(alphas(shape('Hello'))) > 16"), "True");
}

// The limit is 32 MiB for the sum of the RGBA bytes. If one W took 1000000 bytes, 33 would fit and
// the 34th would go over.
TEST_F(SHAPER_SUITE, BitmapMemoryLimitCountsEveryGlyphOfTheCall) {
  ASSERT_EQ(run("per = len(shape('W', size=512.0)['glyphs'][0]['rgba'])\n"
                "fits = (32 * 1024 * 1024) // per"),
            "");
  // More than one glyph must fit, or the test would say nothing about adding up. The upper bound
  // keeps the text far below the character and glyph limits, so the last call can fail only on
  // memory.
  ASSERT_EQ(eval("1 < fits < 256"), "True");
  EXPECT_EQ(eval("sum(len(g['rgba']) for g in shape('W' * fits, size=512.0)['glyphs']) == fits * per"), "True");
  EXPECT_EQ(eval("shape('W' * (fits + 1), size=512.0)"), "ValueError: Shaping exceeded its bitmap memory limit.");
}

// Joiners, zero-width characters and variation selectors count as covered whatever the font's map
// says, so they don't make a font look incomplete. The selectors are tried at both ends of their
// two ranges. The Hebrew subset confirms it: it lacks the a but still covers U+200D.
TEST_F(SHAPER_SUITE, CoverageReportsTheMapAndTheInvisibleScalars) {
  EXPECT_EQ(eval("c._font_coverage(serif, 0, 'a\\u05d0\\u200b\\u200c\\u200d\\u2060\\ufeff\\ufe00\\ufe0f"
                 "\\U000e0100\\U000e01ef\\u4e00')"),
            "[True, False, True, True, True, True, True, True, True, True, True, False]");
  EXPECT_EQ(eval("c._font_coverage(hebrew, 0, 'a\\u05d0\\u200d\\ufe0f')"), "[False, True, True, True]");
  // The scalar, font and face limits match those of shaping, and text is again checked before the
  // font. The last row shows that the arguments are positional only.
  check_rows({
      {"8192 scalars", "c._font_coverage(sans, 0, 'a' * 8192)", "list"},
      {"8193 scalars", "c._font_coverage(sans, 0, 'a' * 8193)", text_limit},
      {"text before font", "c._font_coverage(b'', 0, 'a\\0')", invalid_scalar},
      {"lone surrogate", "c._font_coverage(sans, 0, '\\udfff')", invalid_scalar},
      {"empty font", "c._font_coverage(b'', 0, 'a')", font_limit},
      {"face index -1", "c._font_coverage(sans, -1, 'a')", font_limit},
      {"font as text", "c._font_coverage('sans', 0, 'a')", not_bytes},
      {"not a font", "c._font_coverage(b'\\0' * 16, 0, 'a')", not_opened},
      {"no Unicode map", "c._font_coverage(macroman, 0, 'A')", no_unicode_map},
      {"keywords", "c._font_coverage(sans, 0, text='a')", "TypeError"},
  });
}

// The result holds the scalars in visual order, the logical index of each, and the paragraph
// direction, 1 for right to left. In "Latin first" the last two swap, giving indexes 0, 1, 2, 4,
// 3. Brackets in right-to-left text are replaced by their mirror image, so the final 0x29 comes
// first as 40. Digits keep their own order inside Hebrew, and a text of neutrals and digits
// defaults to 0.
TEST_F(SHAPER_SUITE, BidiParagraphGivesVisualOrderAndDirection) {
  struct Case {
    const char *name, *scalars, *expected;
  } cases[] = {
      {"Latin first", "[0x61, 0x62, 0x20, 0x5d0, 0x5d1]", "([97, 98, 32, 1489, 1488], [0, 1, 2, 4, 3], 0)"},
      {"Hebrew first", "[0x5d0, 0x5d1, 0x20, 0x61, 0x62]", "([97, 98, 32, 1489, 1488], [3, 4, 2, 1, 0], 1)"},
      {"mirrored brackets", "(0x5d0, 0x28, 0x5d1, 0x29)", "([40, 1489, 41, 1488], [3, 2, 1, 0], 1)"},
      {"Hebrew with digits", "[0x5d0, 0x20, 0x31, 0x32]", "([49, 50, 32, 1488], [2, 3, 1, 0], 1)"},
      {"neutrals only", "[0x31, 0x2e, 0x32]", "([49, 46, 50], [0, 1, 2], 0)"},
      {"U+0000", "[0]", "([0], [0], 0)"},
      {"empty", "[]", "ValueError: Paragraph exceeds the scalar limit."},
      {"8193 scalars", "[0x61] * 8193", "ValueError: Paragraph exceeds the scalar limit."},
      {"a huge range is not copied", "range(10 ** 15)", "ValueError: Paragraph exceeds the scalar limit."},
      {"surrogate", "[0x61, 0xd800]", "ValueError: Invalid Unicode scalar."},
      {"past U+10FFFF", "[0x110000]", "ValueError: Invalid Unicode scalar."},
      {"not a sequence", "5", "TypeError: Expected Unicode scalar values."},
      {"an iterator", "iter([0x61])", "TypeError: Expected Unicode scalar values."},
  };
  // The row with range(10 ** 15) relies on the length being checked before the items are copied,
  // as a list of that size could never be built.
  for (const Case &c : cases)
    EXPECT_EQ(eval(std::string("c._bidi_paragraph(") + c.scalars + ")"), c.expected) << c.name;
  ASSERT_EQ(run("v = c._bidi_paragraph([0x5d0] * 8192)"), "");
  // Only the start of the index list is printed, which is enough to show the reversal: the last
  // scalar, 8191, comes first.
  EXPECT_EQ(eval("(len(v[0]), v[1][:2], v[2])"), "(8192, [8191, 8190], 1)");
  // A negative number fails while it is converted to an unsigned value, before the scalar check,
  // so it raises OverflowError and not ValueError.
  EXPECT_EQ(eval("c._bidi_paragraph([-1])").rfind("OverflowError: ", 0), 0u);
  EXPECT_EQ(eval("c._bidi_paragraph(['a'])").rfind("TypeError: ", 0), 0u);
}

// The output alpha is coverage times colour alpha over 255, and each channel is scaled by its tint
// and then by that alpha. For "half colour alpha" the alpha is 128, and 200, 100 and 50 become
// 100, 50 and 25, which Python prints as d, 2 and \x19.
TEST_F(SHAPER_SUITE, PremultiplyTintsAndScalesByAlpha) {
  struct Case {
    const char *name, *arguments, *expected;
  } cases[] = {
      {"opaque white in red", "bytes([255, 255, 255, 255]), (255, 0, 0, 255)", "b'\\xff\\x00\\x00\\xff'"},
      {"transparent in any colour", "bytes([255, 255, 255, 0]), (12, 34, 56, 78)", "b'\\x00\\x00\\x00\\x00'"},
      {"half coverage", "bytes([255, 255, 255, 128]), (255, 255, 255, 255)", "b'\\x80\\x80\\x80\\x80'"},
      {"half colour alpha", "bytes([255, 255, 255, 255]), (200, 100, 50, 128)", "b'd2\\x19\\x80'"},
      {"coloured source", "bytes([0, 128, 255, 255]), (255, 255, 255, 255)", "b'\\x00\\x80\\xff\\xff'"},
      {"two pixels", "bytes([255, 255, 255, 255, 255, 255, 255, 0]), (255, 255, 255, 255)",
       "b'\\xff\\xff\\xff\\xff\\x00\\x00\\x00\\x00'"},
      {"empty", "b'', (1, 2, 3, 4)", "b''"},
      {"float channels", "bytes(4), (1.9, 0, 0, 0)", "b'\\x00\\x00\\x00\\x00'"},
      {"five bytes", "bytes(5), (0, 0, 0, 0)", "ValueError: Glyph premultiplication exceeds its bitmap limit."},
      {"over 32 MiB", "bytes(32 * 1024 * 1024 + 4), (0, 0, 0, 0)",
       "ValueError: Glyph premultiplication exceeds its bitmap limit."},
      {"three channels", "bytes(4), (0, 0, 0)",
       "ValueError: Glyph premultiplication requires RGBA bytes and a four-channel color."},
      {"colour list", "bytes(4), [0, 0, 0, 0]",
       "ValueError: Glyph premultiplication requires RGBA bytes and a four-channel color."},
      {"bytearray", "bytearray(4), (0, 0, 0, 0)",
       "ValueError: Glyph premultiplication requires RGBA bytes and a four-channel color."},
      {"channel 256", "bytes(4), (0, 256, 0, 0)", "ValueError: Glyph color is outside RGBA range."},
      {"channel -1", "bytes(4), (0, 0, 0, -1)", "ValueError: Glyph color is outside RGBA range."},
      {"channel None", "bytes(4), (0, 0, None, 0)", "TypeError"},
  };
  for (const Case &c : cases) {
    std::string got = eval(std::string("c._premultiply_glyph(") + c.arguments + ")");
    // The wording of this TypeError is Python's own, so the text is cut to the type name before
    // comparing.
    if (std::string(c.expected) == "TypeError") got = got.substr(0, got.find(':'));
    EXPECT_EQ(got, c.expected) << c.name;
  }
  // Exactly 32 MiB passes, the bound of the row with four bytes more. Taking len() keeps the huge
  // result out of the returned text.
  EXPECT_EQ(eval("len(c._premultiply_glyph(bytes(32 * 1024 * 1024), (1, 2, 3, 4)))"), "33554432");
  // Shaped white glyph bytes come out as the colour scaled by coverage.
  ASSERT_EQ(run("h = shape('H')['glyphs'][0]['rgba']"), "");
  // With opaque red the tint leaves the coverage a unchanged in red and alpha and clears the other
  // two channels, so each pixel must be a, 0, 0, a.
  EXPECT_EQ(eval("c._premultiply_glyph(h, (255, 0, 0, 255)) == bytes(v for a in h[3::4] for v in (a, 0, 0, a))"),
            "True");
}

}  // namespace

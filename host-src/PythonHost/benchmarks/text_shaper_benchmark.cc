// Times the text shaper on 200-character lines, one Latin and one of mixed Hebrew and Latin: one
// `_shape_text` call (its own FreeType library, face and HarfBuzz font, shaping, and rasterising
// every glyph into RGBA bytes), beside the floor of the same work done directly: HarfBuzz's
// hb_shape and FreeType rendering of the same text at the same size on a face kept open, and that
// floor again with the library and face opened on every call, as the shaper does. Also one
// `_bidi_paragraph` of the mixed line. Figures, not a test.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "text_shaper.h"

namespace {

constexpr double kPixelSize = 24.0;
constexpr size_t kLineLength = 200;

// Filled once in main and left unchanged afterwards: FreeType does not copy a memory face's data,
// so each open FloorFace reads from this buffer.
std::string g_font_bytes;

// Repeats the phrase past the wanted length and cuts it there. The Latin phrase has 45 characters,
// so five copies make 225, trimmed to 200. An empty phrase would loop forever.
std::u32string line_of(const std::u32string &phrase) {
  std::u32string line;
  while (line.size() < kLineLength) line += phrase;
  line.resize(kLineLength);
  return line;
}

const std::u32string &latin_line() {
  static const std::u32string line = line_of(U"The quick brown fox jumps over the lazy dog. ");
  return line;
}

const std::u32string &mixed_line() {
  static const std::u32string line = line_of(U"Hello \u05e9\u05dc\u05d5\u05dd world \u05e2\u05d5\u05dc\u05dd, ");
  return line;
}

PyObject *unicode(const std::u32string &text) {
  return PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, text.data(), (Py_ssize_t)text.size());
}

void shape_text(benchmark::State &state, const std::u32string &text) {
  // The N code takes over the new string's reference, so releasing args frees it too, and y#
  // copies the font into a bytes object. Building the tuple before the loop keeps that copy out of
  // the timing.
  PyObject *args = Py_BuildValue("(y#iNdss)", g_font_bytes.data(), (Py_ssize_t)g_font_bytes.size(), 0,
                                 unicode(text), kPixelSize, "ltr", "en");
  if (args == nullptr) throw std::runtime_error("the shaper's arguments could not be built");
  size_t glyphs = 0;
  for (auto _ : state) {
    PyObject *result = ovrenpy_shape_text(nullptr, args, nullptr);
    if (result == nullptr) {
      PyErr_Print();
      // SkipWithError does not leave the loop by itself, so the break has to follow.
      state.SkipWithError("_shape_text failed");
      break;
    }
    // The list is borrowed from result, so its size must be read before the release. That release
    // lies inside the loop, so the time includes freeing the glyph data.
    glyphs = (size_t)PyList_GET_SIZE(PyDict_GetItemString(result, "glyphs"));
    Py_DECREF(result);
  }
  Py_DECREF(args);
  state.counters["glyphs"] = (double)glyphs;
}

struct FloorFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t *font = nullptr;

  // Sizes are in 1/64 units: 24 * 64 = 1536. A resolution of 0 means 72 dpi, where a point equals
  // a pixel, and a width of 0 copies the height. The size is set before the HarfBuzz font is
  // created, because that font takes its scale from the face.
  FloorFace() {
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(g_font_bytes.data()),
                           (FT_Long)g_font_bytes.size(), 0, &face) != 0 ||
        FT_Set_Char_Size(face, 0, (FT_F26Dot6)(kPixelSize * 64), 0, 0) != 0)
      throw std::runtime_error("the benchmark font did not open");
    font = hb_ft_font_create_referenced(face);
    // The same flag is used when the glyphs are loaded for rendering, so shaping measures the same
    // hinted outlines.
    hb_ft_font_set_load_flags(font, FT_LOAD_FORCE_AUTOHINT);
  }
  // Released in reverse order of creation: the HarfBuzz font holds its own reference to the face,
  // and the face must go before the library that owns it.
  ~FloorFace() {
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
};

// One buffer for the whole line, as plain HarfBuzz use would shape it, and every glyph rendered.
size_t shape_and_render(FloorFace &f, const std::u32string &text) {
  hb_buffer_t *buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t *>(text.data()), (int)text.size(), 0,
                      (int)text.size());
  // Script and direction are guessed once for the whole buffer. The mixed line begins with Latin,
  // so its Hebrew is shaped left to right as well; the floor leaves out splitting into runs.
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(f.font, buffer, nullptr, 0);
  unsigned int length = 0;
  const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(buffer, &length);
  for (unsigned int i = 0; i < length; ++i) {
    // After shaping, codepoint holds a glyph index, not a character, so no character map lookup is
    // needed. Each load reuses the face's one glyph slot, so a repeated letter is rendered again.
    if (FT_Load_Glyph(f.face, infos[i].codepoint, FT_LOAD_FORCE_AUTOHINT) == 0)
      FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL);
    benchmark::DoNotOptimize(f.face->glyph->bitmap.buffer);
  }
  hb_buffer_destroy(buffer);
  return length;
}

void floor_face_kept(benchmark::State &state, const std::u32string &text) {
  // Opened outside the loop, so its cost is not timed.
  FloorFace face;
  size_t glyphs = 0;
  for (auto _ : state) glyphs = shape_and_render(face, text);
  state.counters["glyphs"] = (double)glyphs;
}

void floor_face_each_call(benchmark::State &state, const std::u32string &text) {
  size_t glyphs = 0;
  for (auto _ : state) {
    // Constructed and destroyed in each pass, so both opening and closing the library and face
    // count towards the time.
    FloorFace face;
    glyphs = shape_and_render(face, text);
  }
  state.counters["glyphs"] = (double)glyphs;
}

void bidi_paragraph(benchmark::State &state, const std::u32string &text) {
  PyObject *scalars = PyList_New((Py_ssize_t)text.size());
  // PyList_SET_ITEM takes over each number's reference and N takes over the list's, so the one
  // release of args at the end frees them all.
  for (size_t i = 0; i < text.size(); ++i) PyList_SET_ITEM(scalars, i, PyLong_FromUnsignedLong(text[i]));
  PyObject *args = Py_BuildValue("(N)", scalars);
  for (auto _ : state) {
    PyObject *result = ovrenpy_bidi_paragraph(nullptr, args);
    if (result == nullptr) {
      PyErr_Print();
      state.SkipWithError("_bidi_paragraph failed");
      break;
    }
    Py_DECREF(result);
  }
  Py_DECREF(args);
}

void start_python() {
  PyConfig config;
  // The isolated configuration ignores Python's environment variables and the user site directory,
  // so the home set below decides which standard library is used.
  PyConfig_InitIsolatedConfig(&config);
  PyStatus status = PyConfig_SetBytesString(&config, &config.home, OV_BENCHMARK_PYTHON_HOME);
  if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
  // The configuration is cleared whether or not startup worked; the status is a separate value and
  // can still be checked afterwards, where a failure ends the process.
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) Py_ExitStatusException(status);
}

}  // namespace

int main(int argc, char **argv) {
  std::ifstream file(OV_BENCHMARK_FONT, std::ios::binary);
  g_font_bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // A file that cannot be opened yields no characters, so a missing font and an empty one are both
  // caught here.
  if (g_font_bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", OV_BENCHMARK_FONT);
    return 1;
  }
  // Must precede the benchmark runs, since their functions create Python objects at once.
  start_python();
  struct Line {
    const char *name;
    const std::u32string &text;
  } lines[] = {{"latin", latin_line()}, {"mixed_hebrew_latin", mixed_line()}};
  for (const Line &line : lines) {
    // The three benchmarks of a line share its suffix, so a filter on "/latin" picks the Latin
    // ones without those of "/mixed_hebrew_latin".
    const std::string suffix = std::string("/") + line.name;
    benchmark::RegisterBenchmark(("ShapeText" + suffix).c_str(), shape_text, line.text)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("FloorHarfBuzzFreeType" + suffix).c_str(), floor_face_kept, line.text)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("FloorOpeningTheFaceEachCall" + suffix).c_str(), floor_face_each_call, line.text)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BidiParagraph/mixed_hebrew_latin", bidi_paragraph, mixed_line())
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

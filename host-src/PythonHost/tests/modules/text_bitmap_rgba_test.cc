// FreeType bitmaps of every pixel mode the shaper takes, as white RGBA: hand-made bitmaps for the
// modes that DejaVu never renders, both row orders, and sentinel bytes after the output.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "module_test_support.h"
#include "text_shape_state.h"

namespace {

struct Case {
  const char *name;
  unsigned char mode;
  // The number of gray levels sets the scale: a value v becomes v * 255 / (grays - 1), so 7 of 16
  // levels gives 119. With 0 the value is taken as it is.
  unsigned short grays;
  unsigned width, rows;
  // Bytes from one row to the next, which may include padding that must not reach the output, such
  // as the 99s below.
  int pitch;
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> alphas;  // top row first
};

// In the one-bit case 0xA0 is 10100000 and the top two bits of 0xC0 are pixels 9 and 10. In the
// 2-bit case 0xE4 splits into 3, 2, 1, 0, and each step is worth 85.
TEST(OV_PASTE(TextBitmapRgba, OV_TEST_ABI_TAG), EveryPixelModeBecomesWhiteWithItsCoverageAsAlpha) {
  const Case cases[] = {
      {"one-bit, most significant bit first", FT_PIXEL_MODE_MONO, 2, 10, 2, 2,
       {0xA0, 0xC0, 0x01, 0x00},
       {255, 0, 255, 0, 0, 0, 0, 0, 255, 255,  //
        0, 0, 0, 0, 0, 0, 0, 255, 0, 0}},
      {"8-bit gray of 256 levels", FT_PIXEL_MODE_GRAY, 256, 3, 1, 4, {0, 128, 255, 7}, {0, 128, 255}},
      {"8-bit gray of two levels", FT_PIXEL_MODE_GRAY, 2, 2, 1, 2, {0, 1}, {0, 255}},
      {"8-bit gray of 16 levels", FT_PIXEL_MODE_GRAY, 16, 3, 1, 3, {15, 7, 1}, {255, 119, 17}},
      {"8-bit gray without a level count", FT_PIXEL_MODE_GRAY, 0, 2, 1, 2, {3, 200}, {3, 200}},
      {"2-bit gray, first pixel highest", FT_PIXEL_MODE_GRAY2, 4, 5, 1, 2, {0xE4, 0xC0}, {255, 170, 85, 0, 255}},
      {"4-bit gray, first pixel high nibble", FT_PIXEL_MODE_GRAY4, 16, 3, 1, 2, {0xF0, 0xE0}, {255, 0, 238}},
      {"BGRA takes its alpha", FT_PIXEL_MODE_BGRA, 256, 2, 1, 8, {1, 2, 3, 40, 9, 9, 9, 250}, {40, 250}},
      {"negative pitch stores the bottom row first", FT_PIXEL_MODE_GRAY, 256, 2, 2, -3,
       {1, 2, 99, 3, 4, 99},
       {3, 4, 1, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer = c.buffer;
    FT_Bitmap bitmap{};
    bitmap.rows = c.rows;
    bitmap.width = c.width;
    bitmap.pitch = c.pitch;
    // The pointer is the lowest address of the data even when the pitch is negative.
    bitmap.buffer = buffer.data();
    bitmap.num_grays = c.grays;
    bitmap.pixel_mode = c.mode;
    const size_t bytes = size_t{c.width} * c.rows * 4;
    // Eight extra bytes of 0xA5 follow the pixels and must survive the conversion.
    std::vector<uint8_t> out(bytes + 8, 0xA5);
    ovt_bitmap_to_rgba(&bitmap, out.data());
    std::vector<uint8_t> alphas, colour;
    for (size_t i = 0; i < bytes; i += 4) {
      alphas.push_back(out[i + 3]);
      colour.insert(colour.end(), {out[i], out[i + 1], out[i + 2]});
    }
    EXPECT_EQ(alphas, c.alphas);
    EXPECT_EQ(colour, std::vector<uint8_t>(colour.size(), 255));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + bytes, out.end()), std::vector<uint8_t>(8, 0xA5)) << "overrun";
  }
}

}  // namespace

// The SDL 1.2 layer's strict UTF-8 decoder against the table of Unicode: it takes a text exactly
// when the table does, gives the same scalars, never more than the text has bytes, and never a
// surrogate or a value past U+10FFFF.
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "host/utf8_decode.h"
#include "utf8_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  size_t length;
  uint8_t *text = ov_fuzz_rest(&in, &length);
  // Exactly as many slots as the decoder is promised, so a write past them is caught.
  std::vector<uint32_t> got(length), want(length);
  size_t got_count = 0, want_count = 0;
  const bool accepted = ov_sdl1::DecodeUtf8Strict(text, length, got.data(), &got_count);
  const bool well_formed = ov_fuzz_utf8_decode(text, length, want.data(), &want_count) != 0;
  OV_FUZZ_CHECK(accepted == well_formed);
  if (accepted) {
    OV_FUZZ_CHECK(got_count == want_count && got_count <= length);
    for (size_t i = 0; i < got_count; ++i) {
      OV_FUZZ_CHECK(got[i] == want[i]);
      OV_FUZZ_CHECK(got[i] <= 0x10FFFF && (got[i] < 0xD800 || got[i] > 0xDFFF));
    }
  }
  std::free(text);
  return 0;
}

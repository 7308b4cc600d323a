// Strict UTF-8 for the host event queue's text records: whole text or nothing.
#ifndef OV_SDL1_UTF8_DECODE_H
#define OV_SDL1_UTF8_DECODE_H

#include <cstddef>
#include <cstdint>

namespace ov_sdl1 {

// Decodes all of text into out (room for length code points). Refuses overlong forms,
// surrogates, values above U+10FFFF, bad lead or continuation bytes and cut-off sequences.
bool DecodeUtf8Strict(const uint8_t *text, size_t length, uint32_t *out, size_t *count);

}  // namespace ov_sdl1

#endif

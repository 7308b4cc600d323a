// Reading back one JSON string literal as RFC 8259 defines it, for fuzzers that check a writer:
// the escapes JSON has, no raw control byte, and bytes from 0x20 on (UTF-8 or not) taken as they
// are. \u escapes above 0x00FF are outside what the writers here produce and count as malformed.
#ifndef OV_JSON_STRING_READER_H
#define OV_JSON_STRING_READER_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ov_fuzz {

// The decoded bytes of the literal starting at text[at], with at moved past its closing quote.
inline std::optional<std::string> readJsonString(std::string_view text, size_t &at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::string out;
  for (size_t i = at + 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      at = i + 1;
      return out;
    }
    if (c < 0x20) return std::nullopt;
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        if (i + 4 >= text.size()) return std::nullopt;
        unsigned value = 0;
        for (int k = 1; k <= 4; ++k) {
          const char h = text[i + k];
          const int digit = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                            : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
          if (digit < 0) return std::nullopt;
          value = value * 16 + static_cast<unsigned>(digit);
        }
        if (value > 0xFF) return std::nullopt;
        out += static_cast<char>(value);
        i += 4;
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace ov_fuzz

#endif

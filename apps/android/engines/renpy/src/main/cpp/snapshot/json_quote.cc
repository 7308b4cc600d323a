/*
 * Builds JSON string literals in a single pass over the bytes, appending to the caller's string;
 * the returning form only wraps the appending one.
 */
#include "snapshot/json_quote.h"

namespace ov_bridge {

void appendJsonQuoted(std::string &out, std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : bytes) {
    // Where char is signed, 0xC3 would be negative and count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0x0F];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string jsonQuote(std::string_view bytes) {
  std::string out;
  appendJsonQuoted(out, bytes);
  return out;
}

}  // namespace ov_bridge

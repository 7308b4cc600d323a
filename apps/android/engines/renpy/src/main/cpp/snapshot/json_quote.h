// JSON string literals from arbitrary bytes, as the status snapshot writes them.
#ifndef OV_BRIDGE_JSON_QUOTE_H
#define OV_BRIDGE_JSON_QUOTE_H

#include <string>
#include <string_view>

namespace ov_bridge {

// Appends the bytes between double quotes: the quote and the backslash are escaped, TAB, LF and
// CR become \t, \n and \r, other bytes below 0x20 \u00xx; every other byte, 0x7F and all bytes
// from 0x80 on included, is copied as it is, so UTF-8 passes through (and Java's decoder later
// turns bytes that are not UTF-8 into U+FFFD).
void appendJsonQuoted(std::string &out, std::string_view bytes);

std::string jsonQuote(std::string_view bytes);

}  // namespace ov_bridge

#endif

// Comparing a text field of a substrate or module set descriptor, which may be null, with the
// value the bridge expects.
#ifndef OV_BRIDGE_DESCRIPTOR_TEXT_H
#define OV_BRIDGE_DESCRIPTOR_TEXT_H

#include <string>

namespace ov_bridge {

inline bool textEquals(const char *text, const std::string &expected) { return text != nullptr && expected == text; }

}  // namespace ov_bridge

#endif

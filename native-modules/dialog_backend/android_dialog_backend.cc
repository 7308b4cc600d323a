// Each dialog function becomes one JSON request for the engine bridge, whose reply comes back as
// the function's result. The request texts are written here byte by byte: their escaping (\u00XX
// for every control byte, all other bytes passed through unchecked) is what the Java side reads,
// and general JSON writers escape differently.
#include "ov_renpy_modules/tinyfd_backend.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ov_renpy/game_dialog.h"

namespace {

using DialogEntry = OVRenPyAndroidDialogFn;

constexpr size_t kReplyCapacity = OV_RENPY_DIALOG_REPLY_CAPACITY;

// Only a bridge the process already loaded is used; the handle is never closed.
DialogEntry resolve_android_dialog() {
  void *bridge = dlopen(OV_RENPY_DIALOG_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (bridge == nullptr) return nullptr;
  return reinterpret_cast<DialogEntry>(dlsym(bridge, OV_RENPY_DIALOG_ENTRY_NAME));
}

// Looked up once per process, on the first request; the answer, null included, stays.
DialogEntry android_dialog_entry() {
  static const DialogEntry entry = resolve_android_dialog();
  return entry;
}

void json_quote(std::string &out, const char *text) {
  if (text == nullptr) {
    out += "null";
    return;
  }
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char *p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += *p;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += *p;
    }
  }
  out += '"';
}

void member(std::string &out, const char *key, const char *text) {
  out += ",\"";
  out += key;
  out += "\":";
  json_quote(out, text);
}

void member(std::string &out, const char *key, bool value) {
  out += ",\"";
  out += key;
  out += value ? "\":true" : "\":false";
}

std::string dialog_file_members(const char *default_path, int pattern_count, const char *const *patterns,
                                const char *description) {
  std::string members;
  member(members, "defaultPath", default_path);
  member(members, "description", description);
  members += ",\"filters\":[";
  for (int i = 0; patterns != nullptr && i < pattern_count; ++i) {
    if (i > 0) members += ',';
    json_quote(members, patterns[i]);
  }
  members += ']';
  return members;
}

// The reply text in the calling thread's buffer, or null. The buffer keeps its storage between
// requests, so only a thread's first request allocates for the reply.
char *android_dialog_request(const char *kind, const char *title, const std::string &members) {
  const DialogEntry entry = android_dialog_entry();
  if (entry == nullptr) return nullptr;

  std::string request = "{\"kind\":";
  json_quote(request, kind);
  request += ",\"title\":";
  json_quote(request, title);
  request += members;
  request += '}';

  static thread_local std::string reply;
  reply.resize(kReplyCapacity);
  const int length = entry(request.c_str(), reply.data(), reply.size());
  if (length < 0 || static_cast<size_t>(length) >= kReplyCapacity) {
    reply.clear();  // a failed request still replaces the thread's previous reply
    return nullptr;
  }
  reply.resize(static_cast<size_t>(length));
  return reply.data();
}

// Leading white space, a sign and decimal digits, as atoi reads them; clamped to int instead of
// overflowing.
int reply_number(const char *reply) {
  if (reply == nullptr) return 0;
  const long value = std::strtol(reply, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rrggbb" with hexadecimal digits of either case and nothing else.
bool read_colour(const char *reply, unsigned char rgb[3]) {
  if (std::strlen(reply) != 7 || reply[0] != '#') return false;
  for (int i = 0; i < 3; ++i) {
    const int high = hex_digit(reply[1 + 2 * i]);
    const int low = hex_digit(reply[2 + 2 * i]);
    if (high < 0 || low < 0) return false;
    rgb[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return true;
}

}  // namespace

int tinyfd_notifyPopup(const char *title, const char *message, const char *icon_type) {
  std::string members;
  member(members, "message", message);
  member(members, "icon", icon_type);
  return reply_number(android_dialog_request("notify", title, members));
}

int tinyfd_messageBox(const char *title, const char *message, const char *dialog_type, const char *icon_type,
                      int default_button) {
  std::string members;
  member(members, "message", message);
  member(members, "dialogType", dialog_type);
  member(members, "icon", icon_type);
  members += ",\"defaultButton\":" + std::to_string(default_button);
  return reply_number(android_dialog_request("message", title, members));
}

char *tinyfd_inputBox(const char *title, const char *message, const char *default_input) {
  std::string members;
  member(members, "message", message);
  member(members, "defaultInput", default_input);
  member(members, "password", default_input == nullptr);
  return android_dialog_request("input", title, members);
}

char *tinyfd_saveFileDialog(const char *title, const char *default_path, int pattern_count,
                            const char *const *patterns, const char *description) {
  return android_dialog_request("save", title, dialog_file_members(default_path, pattern_count, patterns, description));
}

char *tinyfd_openFileDialog(const char *title, const char *default_path, int pattern_count,
                            const char *const *patterns, const char *description, int allow_multiple) {
  std::string members = dialog_file_members(default_path, pattern_count, patterns, description);
  member(members, "multiple", allow_multiple != 0);
  return android_dialog_request("open", title, members);
}

char *tinyfd_selectFolderDialog(const char *title, const char *default_path) {
  std::string members;
  member(members, "defaultPath", default_path);
  return android_dialog_request("folder", title, members);
}

char *tinyfd_colorChooser(const char *title, const char *default_hex, const unsigned char default_rgb[3],
                          unsigned char result_rgb[3]) {
  char formatted[8];
  const char *initial = default_hex;
  if (initial == nullptr && default_rgb != nullptr) {
    std::snprintf(formatted, sizeof formatted, "#%02x%02x%02x", default_rgb[0], default_rgb[1], default_rgb[2]);
    initial = formatted;
  }
  std::string members;
  member(members, "initialHex", initial);
  char *reply = android_dialog_request("color", title, members);
  unsigned char rgb[3];
  if (reply == nullptr || !read_colour(reply, rgb)) return nullptr;
  if (result_rgb != nullptr) {
    for (int i = 0; i < 3; ++i) result_rgb[i] = rgb[i];
  }
  return reply;
}

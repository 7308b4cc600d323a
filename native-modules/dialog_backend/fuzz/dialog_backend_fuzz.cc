// The dialog backend's request texts and its reading of the replies, against the stand-in of the
// bridge's entry point: whatever the engine passes, the request is one JSON object whose members
// read back as the arguments; whatever Java answers, the results follow the reply.
#include <dlfcn.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_backend/tests/stand_in_bridge_dialog.h"
#include "fuzz_input.h"
#include "json_string_reader.h"
#include "ov_renpy_modules/tinyfd_backend.h"

namespace {

// These three pointers are looked up once in LLVMFuzzerInitialize and then used by each input:
// answer or result scripts the bridge before the dialog call, and last_request gives back the
// request text after it.
OvStandInDialogAnswer answer;
OvStandInDialogResult result;
OvStandInDialogLastRequest last_request;

// The request's members in order: each value a string, null, true, false, an integer or an
// array of strings; strings decoded.
struct Member {
  std::string key;
  // Kept apart from text so that a JSON null and an empty string stay distinguishable.
  bool is_null = false;
  // Holds the decoded string, or the literal characters of true, false or an integer, so
  // "defaultButton":-1 is kept as "-1".
  std::string text;
  std::vector<std::string> list;
};

// Walks the object with one cursor, at, and fails on the first departure from the compact form.
// Spaces are not skipped: one after a colon reaches the number branch, which finds no digit and
// returns false.
bool read_members(const std::string &json, std::vector<Member> &members) {
  size_t at = 0;
  if (json.empty() || json[at++] != '{') return false;
  for (;;) {
    Member m;
    auto key = ov_fuzz::readJsonString(json, at);
    if (!key || at >= json.size() || json[at++] != ':') return false;
    m.key = *key;
    if (json.compare(at, 4, "null") == 0) {
      m.is_null = true, at += 4;
    } else if (json.compare(at, 4, "true") == 0 || json.compare(at, 5, "false") == 0) {
      // The word is chosen before the cursor moves, and its own length, 4 or 5, is then the step.
      m.text = json[at] == 't' ? "true" : "false";
      at += m.text.size();
    } else if (json[at] == '[') {
      ++at;
      // At the end of the text json[at] reads as the terminating NUL, which std::string permits at
      // size(), so a cut-off array is not read beyond its end.
      while (json[at] != ']') {
        if (json.compare(at, 4, "null") == 0) {
          at += 4;
          // A null item still takes a place in the list, so the list's size stays equal to the
          // number of patterns sent.
          m.list.emplace_back();
        } else {
          auto item = ov_fuzz::readJsonString(json, at);
          if (!item) return false;
          m.list.push_back(*item);
        }
        if (json[at] == ',') ++at;
        else if (json[at] != ']') return false;
      }
      ++at;
    } else if (json[at] == '"') {
      auto text = ov_fuzz::readJsonString(json, at);
      if (!text) return false;
      m.text = *text;
    } else {
      size_t start = at;
      if (json[at] == '-') ++at;
      while (at < json.size() && std::isdigit(static_cast<unsigned char>(json[at]))) ++at;
      if (at == start) return false;
      m.text = json.substr(start, at - start);
    }
    members.push_back(m);
    if (at >= json.size()) return false;
    // The closing brace must be the last byte; anything after it makes the request unreadable.
    if (json[at] == '}') return at + 1 == json.size();
    if (json[at++] != ',') return false;
  }
}

// A null argument has to arrive as JSON null and an empty one as "", so the two cannot be
// confused.
void expect_text(const Member &m, const char *key, const char *value) {
  OV_FUZZ_CHECK(m.key == key);
  OV_FUZZ_CHECK(value == nullptr ? m.is_null : (!m.is_null && m.text == value));
}

// States the colour rule independently of the backend: seven bytes, a hash and six hex digits. The
// cast keeps bytes above 127 from reaching isxdigit as negative values.
bool is_colour(const char *reply) {
  if (std::strlen(reply) != 7 || reply[0] != '#') return false;
  for (int i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(reply[i]))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The bridge has to be in the process before the first dialog call, because the backend keeps
  // using the outcome of its first lookup.
  void *bridge = dlopen(OV_FUZZ_STAND_IN_BRIDGE, RTLD_NOW | RTLD_GLOBAL);
  if (bridge == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::abort();
  }
  answer = reinterpret_cast<OvStandInDialogAnswer>(dlsym(bridge, "ov_stand_in_dialog_answer"));
  result = reinterpret_cast<OvStandInDialogResult>(dlsym(bridge, "ov_stand_in_dialog_result"));
  last_request = reinterpret_cast<OvStandInDialogLastRequest>(dlsym(bridge, "ov_stand_in_dialog_last_request"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  // The declarators are evaluated left to right, so the first three bytes of an input are the
  // kind, the null mask and the reply kind.
  const uint8_t kind = ov_fuzz_u8(&in) % 7, nulls = ov_fuzz_u8(&in), reply_kind = ov_fuzz_u8(&in);
  const int number = static_cast<int>(ov_fuzz_u32(&in));
  std::vector<char *> owned;
  // The text is read from the input even when its bit makes the argument null, so flipping a bit
  // in nulls does not shift the texts that follow. The owned list keeps the pointer for the final
  // free.
  auto text = [&](int bit) -> const char * {
    char *t = ov_fuzz_text(&in, nullptr);
    owned.push_back(t);
    return (nulls & (1 << bit)) ? nullptr : t;
  };
  const char *title = text(0), *a = text(1), *b = text(2), *c = text(3);
  // All three patterns share bit 7, so they are either all null or all present.
  const char *patterns[3] = {text(7), text(7), text(7)};
  char *reply = ov_fuzz_text(&in, nullptr);
  owned.push_back(reply);
  // A reply kind of 8 scripts -1 and 4 scripts INT_MAX, a length beyond the reply buffer; both
  // count as failures. A kind of 5 sends the reply text.
  if (reply_kind % 4 == 0) result(reply_kind % 8 == 0 ? -1 : INT_MAX);
  else answer(reply);
  const bool replied = reply_kind % 4 != 0;

  std::vector<Member> m;
  const char *kinds[] = {"notify", "message", "input", "save", "open", "folder", "color"};
  char *answered = nullptr;
  int answered_number = 0;
  // These values differ from the initial colour below, so any write to the result bytes shows.
  unsigned char rgb[3] = {1, 2, 3};
  switch (kind) {
    case 0: answered_number = tinyfd_notifyPopup(title, a, b); break;
    case 1: answered_number = tinyfd_messageBox(title, a, b, c, number); break;
    case 2: answered = tinyfd_inputBox(title, a, b); break;
    // The remainder lies between -3 and 3, so the count never exceeds the three patterns, while
    // counts below one are still tried.
    case 3: answered = tinyfd_saveFileDialog(title, a, number % 4, patterns, b); break;
    case 4: answered = tinyfd_openFileDialog(title, a, number % 4, patterns, b, number & 8); break;
    case 5: answered = tinyfd_selectFolderDialog(title, a); break;
    default: {
      const unsigned char initial[3] = {9, 8, 7};
      answered = tinyfd_colorChooser(title, a, initial, rgb);
      break;
    }
  }
  const std::string request = last_request();
  OV_FUZZ_CHECK(read_members(request, m));
  OV_FUZZ_CHECK(m.size() >= 2);
  expect_text(m[0], "kind", kinds[kind]);
  expect_text(m[1], "title", title);
  if (kind <= 2) expect_text(m[2], "message", a);
  if (kind == 3 || kind == 4) {
    expect_text(m[2], "defaultPath", a);
    // A number of 7 expects three filters; -3 expects none.
    OV_FUZZ_CHECK(m[4].key == "filters" && m[4].list.size() == static_cast<size_t>(number % 4 > 0 ? number % 4 : 0));
    // Null patterns are skipped because the reader stores a null item as an empty string.
    for (size_t i = 0; i < m[4].list.size(); ++i) OV_FUZZ_CHECK(patterns[i] == nullptr || m[4].list[i] == patterns[i]);
  }
  // The text colour wins when there is one; otherwise the initial bytes 9, 8, 7 are written as two
  // hex digits each.
  if (kind == 6) expect_text(m[2], "initialHex", a != nullptr ? a : "#090807");
  if (kind == 1) OV_FUZZ_CHECK(m[5].key == "defaultButton" && m[5].text == std::to_string(number));

  if (kind <= 1) {
    // The expected number follows strtol: leading digits count, no digits give 0, and values
    // outside int are clamped. A failed bridge also gives 0.
    const long parsed = replied ? std::strtol(reply, nullptr, 10) : 0;
    OV_FUZZ_CHECK(answered_number == (parsed > INT_MAX ? INT_MAX : parsed < INT_MIN ? INT_MIN : parsed));
  } else if (kind == 6) {
    OV_FUZZ_CHECK((answered != nullptr) == (replied && is_colour(reply)));
    // A refused colour must leave the caller's bytes as they were.
    if (answered == nullptr) OV_FUZZ_CHECK(rgb[0] == 1 && rgb[1] == 2 && rgb[2] == 3);
  } else {
    // An empty reply is still an answer, so only a failed bridge may give null.
    OV_FUZZ_CHECK((answered != nullptr) == replied);
    if (answered != nullptr) OV_FUZZ_CHECK(std::strcmp(answered, reply) == 0);
  }
  // Freed last, since the checks above still read the arguments and the reply.
  for (char *t : owned) free(t);
  return 0;
}

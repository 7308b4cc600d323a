// The dialog functions against a stand-in of the bridge's entry point: the results the bridge may
// give and the replies the functions accept and refuse, and what they give when the bridge is
// not loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>


#include <ostream>
#include <string>
#include <thread>

#include "ov_renpy_modules/tinyfd_backend.h"
#include "reply_sized_allocations.h"
#include "stand_in_bridge_dialog.h"

namespace {

// The stand-in bridge, loaded into the process as Java loads the real one.
class StandInBridge {
 public:
  // The handle is never closed, so the library stays loaded after the object is gone, and a later
  // StandInBridge in the same process gets that same library. The symbols are looked up after
  // dlopen because symbol() reads handle_.
  StandInBridge() {
    handle_ = dlopen(OV_TEST_STAND_IN_BRIDGE, RTLD_NOW | RTLD_GLOBAL);
    if (handle_ == nullptr) throw std::runtime_error(dlerror());
    answer_ = symbol<OvStandInDialogAnswer>("ov_stand_in_dialog_answer");
    result_ = symbol<OvStandInDialogResult>("ov_stand_in_dialog_result");
    lastRequest_ = symbol<OvStandInDialogLastRequest>("ov_stand_in_dialog_last_request");
    count_ = symbol<OvStandInDialogCount>("ov_stand_in_dialog_request_count");
    capacity_ = symbol<OvStandInDialogCount>("ov_stand_in_dialog_last_capacity");
  }
  void answer(const char *reply) const { answer_(reply); }
  void result(int value) const { result_(value); }
  std::string lastRequest() const {
    // A null request is turned into a marker text, because a std::string must not be built from a
    // null pointer.
    const char *request = lastRequest_();
    return request != nullptr ? request : "<none>";
  }
  size_t requests() const { return count_(); }
  size_t lastCapacity() const { return capacity_(); }

 private:
  // Throws the symbol's name when it is not found, so a test stops at construction instead of
  // later calling a null pointer.
  template <typename Function>
  Function symbol(const char *name) {
    auto found = reinterpret_cast<Function>(dlsym(handle_, name));
    if (found == nullptr) throw std::runtime_error(name);
    return found;
  }
  void *handle_;
  OvStandInDialogAnswer answer_;
  OvStandInDialogResult result_;
  OvStandInDialogLastRequest lastRequest_;
  OvStandInDialogCount count_;
  OvStandInDialogCount capacity_;
};

// A reply that is not null is scripted as text and result is ignored; a null reply scripts the
// bare result. A null expected means the dialog must return null.
struct TextReplyCase {
  const char *name;
  int result;         // the bridge's result when reply is null
  const char *reply;  // copied by the bridge
  const char *expected;
};
// Makes a failing case print its name instead of the bytes of the struct.
void PrintTo(const TextReplyCase &c, std::ostream *os) { *os << c.name; }

class DialogTextReply : public ::testing::TestWithParam<TextReplyCase> {};

// Runs each case through the four dialogs that return text, since they must treat a reply in the
// same way.
TEST_P(DialogTextReply, ComesBackUnchangedOrNull) {
  StandInBridge bridge;
  const TextReplyCase &c = GetParam();
  if (c.reply != nullptr) bridge.answer(c.reply);
  else bridge.result(c.result);
  using TextDialog = char *(*)();
  // The unary plus turns each captureless lambda into a plain function pointer, which gives the
  // list a single element type.
  for (TextDialog dialog : {+[] { return tinyfd_inputBox("t", "m", "d"); },
                            +[] { return tinyfd_saveFileDialog("t", "p", 0, nullptr, "d"); },
                            +[] { return tinyfd_openFileDialog("t", "p", 0, nullptr, "d", 1); },
                            +[] { return tinyfd_selectFolderDialog("t", "p"); }}) {
    const char *text = dialog();
    // The request text is printed on failure because its kind tells which of the four dialogs went
    // wrong.
    if (c.expected == nullptr) EXPECT_EQ(text, nullptr) << bridge.lastRequest();
    else EXPECT_STREQ(text, c.expected) << bridge.lastRequest();
  }
  // One request for each dialog: a failed one is not tried again.
  EXPECT_EQ(bridge.requests(), 4u);
}

// The limit lies between the last two cases: 0x1ffff is 131071 characters, which with the NUL fill
// a buffer of 0x20000 bytes, while a result of 0x20000 leaves no room for the NUL and gives null.
// LongestResult scripts a length without any text, so an empty string is expected.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogTextReply,
    ::testing::Values(TextReplyCase{"Path", 0, "/saves/one.save", "/saves/one.save"},
                      TextReplyCase{"SeveralFiles", 0, "/a.save|/b.save", "/a.save|/b.save"},
                      TextReplyCase{"EmptyIsAnAnswer", 0, "", ""},
                      TextReplyCase{"BridgeFailed", -1, nullptr, nullptr},
                      TextReplyCase{"NegativeResult", -7, nullptr, nullptr},
                      TextReplyCase{"LongestResult", 0x1ffff, nullptr, ""},
                      TextReplyCase{"ResultAsLongAsTheBuffer", 0x20000, nullptr, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// Checks the content at the limit, where LongestResult above checks only the length: all 131071
// characters must arrive, with none lost to the NUL.
TEST(DialogTextReply, ReplyOfTheLongestLengthIsReturnedWhole) {
  StandInBridge bridge;
  const std::string longest(0x1ffff, 'p');
  bridge.answer(longest.c_str());
  const char *text = tinyfd_selectFolderDialog("t", "p");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), longest);
}

struct NumberReplyCase {
  const char *name;
  const char *reply;  // null: the bridge fails
  int expected;
};
void PrintTo(const NumberReplyCase &c, std::ostream *os) { *os << c.name; }

class DialogNumberReply : public ::testing::TestWithParam<NumberReplyCase> {};

// Both functions that return a number get the same reply and must read it alike. A null reply
// passed to answer makes the bridge fail.
TEST_P(DialogNumberReply, IsReadAsAnInteger) {
  StandInBridge bridge;
  bridge.answer(GetParam().reply);
  EXPECT_EQ(tinyfd_messageBox("t", "m", "yesnocancel", "warning", 1), GetParam().expected);
  EXPECT_EQ(tinyfd_notifyPopup("t", "m", "info"), GetParam().expected);
}

// The reading is that of strtol with a clamp to int: "1 (yes)" stops after the 1, "yes" gives 0,
// and 99999999999 becomes 2147483647. The lowest int is written as a subtraction because
// 2147483648 does not fit an int before the minus is applied.
INSTANTIATE_TEST_SUITE_P(Table, DialogNumberReply,
                         ::testing::Values(NumberReplyCase{"Button", "2", 2},
                                           NumberReplyCase{"LeadingSpaceAndSign", "  -1", -1},
                                           NumberReplyCase{"TrailingText", "1 (yes)", 1},
                                           NumberReplyCase{"NoDigits", "yes", 0},
                                           NumberReplyCase{"Empty", "", 0},
                                           NumberReplyCase{"ClampedHigh", "99999999999", 2147483647},
                                           NumberReplyCase{"ClampedLow", "-99999999999", -2147483647 - 1},
                                           NumberReplyCase{"BridgeFailed", nullptr, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// The rgb values are compared only when accepted is true, so refused cases leave them empty.
struct ColourReplyCase {
  const char *name;
  const char *reply;
  bool accepted;
  unsigned char rgb[3];
};
void PrintTo(const ColourReplyCase &c, std::ostream *os) { *os << c.name; }

class DialogColourReply : public ::testing::TestWithParam<ColourReplyCase> {};

TEST_P(DialogColourReply, OnlyHashAndSixHexDigits) {
  StandInBridge bridge;
  const ColourReplyCase &c = GetParam();
  bridge.answer(c.reply);
  // The filler 0xee shows whether a refused reply has touched the caller's bytes.
  unsigned char rgb[3] = {0xee, 0xee, 0xee};
  const char *text = tinyfd_colorChooser("t", "#000000", nullptr, rgb);
  if (c.accepted) {
    EXPECT_STREQ(text, c.reply);
    EXPECT_EQ(rgb[0], c.rgb[0]);
    EXPECT_EQ(rgb[1], c.rgb[1]);
    EXPECT_EQ(rgb[2], c.rgb[2]);
  } else {
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(rgb[0], 0xee);
    EXPECT_EQ(rgb[1], 0xee);
    EXPECT_EQ(rgb[2], 0xee);
  }
}

// In "#1a2B3c" the pairs 1a, 2B and 3c give 26, 43 and 60. NoHash, SpaceInside and SignInside all
// have the right length of seven bytes, so they are refused for their characters alone; a
// strtol-style parser would skip the space or take the sign.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogColourReply,
    ::testing::Values(ColourReplyCase{"MixedCase", "#1a2B3c", true, {26, 43, 60}},
                      ColourReplyCase{"Extremes", "#00ffFF", true, {0, 255, 255}},
                      ColourReplyCase{"SixBytes", "#1a2b3", false, {}},
                      ColourReplyCase{"EightBytes", "#1a2b3c4", false, {}},
                      ColourReplyCase{"NotHex", "#1g2b3c", false, {}},
                      ColourReplyCase{"NoHash", "01a2b3c", false, {}},
                      ColourReplyCase{"SpaceInside", "# 12b3c", false, {}},
                      ColourReplyCase{"SignInside", "#+12b3c", false, {}},
                      ColourReplyCase{"Empty", "", false, {}},
                      ColourReplyCase{"BridgeFailed", nullptr, false, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The result bytes are optional: with a null pointer the reply is still checked and returned.
TEST(DialogColourReply, AcceptedWithoutResultBytes) {
  StandInBridge bridge;
  bridge.answer("#102030");
  EXPECT_STREQ(tinyfd_colorChooser("t", nullptr, nullptr, nullptr), "#102030");
}

// Shows how long a returned pointer stays meaningful: another thread's request leaves it alone,
// but the next request on the same thread replaces the text behind it.
TEST(DialogReplyBuffer, BelongsToTheThreadAndIsReplacedByItsNextRequest) {
  StandInBridge bridge;
  bridge.answer("/first");
  const char *first = tinyfd_selectFolderDialog("t", "p");
  std::string other;
  // The reply is copied into a std::string inside the thread because the buffer belongs to that
  // thread. Joining before the checks also means the bridge is never scripted from two threads at
  // once.
  std::thread([&] {
    bridge.answer("/other thread");
    other = tinyfd_selectFolderDialog("t", "p");
  }).join();
  EXPECT_EQ(other, "/other thread");
  EXPECT_STREQ(first, "/first");

  bridge.result(-1);
  EXPECT_EQ(tinyfd_selectFolderDialog("t", "p"), nullptr);
  // The pointer is still readable after the failure, since the buffer is reused and not freed;
  // only its text has changed to empty.
  EXPECT_STREQ(first, "") << "a failed request still overwrites the thread's reply";
}

// The counter covers the whole process from its start, so nothing else may have allocated 0x20000
// bytes or more before this test's first request.
TEST(DialogReplyBuffer, OnlyTheThreadsFirstRequestAllocatesIt) {
  StandInBridge bridge;
  bridge.answer("/first");
  ASSERT_NE(tinyfd_selectFolderDialog("t", "p"), nullptr);
  EXPECT_EQ(replySizedAllocations(), 1);
  // A longer reply needs no new memory because the buffer has its full size from the first request
  // on.
  bridge.answer("/second, a longer reply than the first");
  ASSERT_NE(tinyfd_selectFolderDialog("t", "p"), nullptr);
  bridge.result(-1);
  EXPECT_EQ(tinyfd_selectFolderDialog("t", "p"), nullptr);
  bridge.answer("ok");
  // A different dialog after a failure still uses the same buffer, so the count stays at one.
  ASSERT_NE(tinyfd_inputBox("t", "m", nullptr), nullptr);
  EXPECT_EQ(replySizedAllocations(), 1);
}

// Only a bridge that is in the process at the first request is ever used.
TEST(DialogWithoutBridge, EmptyResultsAndNoLaterLookup) {
  unsigned char rgb[3] = {7, 7, 7};
  // These calls must be the first dialog requests of the process, as this one settles that there
  // is no bridge. Numbers then come back as 0 and texts as null.
  EXPECT_EQ(tinyfd_notifyPopup("t", "m", "info"), 0);
  EXPECT_EQ(tinyfd_messageBox("t", "m", "ok", "info", 1), 0);
  EXPECT_EQ(tinyfd_inputBox("t", "m", ""), nullptr);
  EXPECT_EQ(tinyfd_saveFileDialog("t", "p", 0, nullptr, "d"), nullptr);
  EXPECT_EQ(tinyfd_openFileDialog("t", "p", 0, nullptr, "d", 0), nullptr);
  EXPECT_EQ(tinyfd_selectFolderDialog("t", "p"), nullptr);
  EXPECT_EQ(tinyfd_colorChooser("t", "#000000", nullptr, rgb), nullptr);
  EXPECT_EQ(rgb[0], 7);

  // The bridge is loaded only now, after the lookup has been made. The dialog must still give 0
  // although "1" is scripted, and the bridge must have seen no request.
  StandInBridge bridge;
  bridge.answer("1");
  EXPECT_EQ(tinyfd_messageBox("t", "m", "ok", "info", 1), 0);
  EXPECT_EQ(bridge.requests(), 0u);
}

}  // namespace

// Pointer, key, host-command, text, wheel, relative pointer and mouse-button mapping onto the SDL 3
// build's injection calls.
#include <cmath>
#include <limits>

#include "sdl3_host_fixture.h"

namespace sdl3_test {
namespace {

using Calls = std::vector<std::string>;
const Calls kInjections = {"OVRenPyMotion", "OVRenPyButton", "OVRenPyKey", "OVRenPyWheel", "OVRenPyText",
                           "StartTextInput"};
// NaN compares false with everything, so a range check made only of "below" and "above" tests
// would let it pass. The rows using it pin down that it is refused.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One pointer down: x and y are fractions of the window, status is the raw result with 0 for
// success, and injected is the complete ordered list of calls. A refused event has an empty list,
// so no partial injection is tolerated.
struct PointerCase {
  const char *name;
  float x, y;
  int32_t code;
  int status;
  Calls injected;
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(PointerCase)

class PointerMapping : public Sdl3HostTest, public ::testing::WithParamInterface<PointerCase> {};

// A down in a 1080x2400 window; times in ms become ns.
TEST_P(PointerMapping, DownIsScaledClampedAndPressesButton1) {
  const PointerCase &c = GetParam();
  start();
  // Filled by hand because the pointer() helper has no parameter for the code, which the
  // NonZeroCode row needs.
  OVRenPyInputEventV1 event{};
  event.size = sizeof event;
  event.type = OV_RENPY_INPUT_POINTER_DOWN;
  // 7 ms is 7 * 1,000,000 ns, the 7000000 that starts each expected call.
  event.time_ms = 7;
  event.x = c.x;
  event.y = c.y;
  event.code = c.code;
  EXPECT_EQ(backend->send_input(&event), c.status);
  EXPECT_EQ(calls(kInjections), c.injected);
}

// The fraction is multiplied by the full size and then limited to the last pixel: 0.5 * 1080 = 540
// and 0.25 * 2400 = 600, while 1.0 gives 1080 and 2400, which become 1079 and 2399. Only the exact
// edge is clamped this way; 1.01 or -0.01 is outside the range and refuses the whole event.
INSTANTIATE_TEST_SUITE_P(
    Rows, PointerMapping,
    ::testing::Values(
        PointerCase{"BottomRightCorner", 1.0f, 1.0f, 0, 0,
                    {"OVRenPyMotion 7000000,1,1079,2399", "OVRenPyButton 7000000,1,1,1"}},
        PointerCase{"Middle", 0.5f, 0.25f, 0, 0, {"OVRenPyMotion 7000000,1,540,600", "OVRenPyButton 7000000,1,1,1"}},
        PointerCase{"Origin", 0.0f, 0.0f, 0, 0, {"OVRenPyMotion 7000000,1,0,0", "OVRenPyButton 7000000,1,1,1"}},
        PointerCase{"XAboveOne", 1.01f, 0.5f, 0, 1, {}}, PointerCase{"NegativeY", 0.5f, -0.01f, 0, 1, {}},
        PointerCase{"NaN", kNaN, 0.5f, 0, 1, {}}, PointerCase{"NonZeroCode", 0.5f, 0.5f, 3, 1, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Touch and mouse button 1 share a single SDL button, so the shim has to know who holds it. The
// first half has touch as the only holder; the second half has the mouse button holding it
// throughout.
TEST_F(Sdl3HostTest, MoveInjectsMotionOnlyAndUpReleasesUnlessAMouseButtonHoldsIt) {
  start();
  ASSERT_EQ(pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f, 1), 0);
  ASSERT_EQ(pointer(OV_RENPY_INPUT_POINTER_MOVE, 0.25f, 0.5f, 2), 0);
  ASSERT_EQ(pointer(OV_RENPY_INPUT_POINTER_UP, 0.25f, 0.5f, 3), 0);
  // The position goes in ahead of the button change, for the release as well as the press, so a
  // click is seen where the finger is. The up therefore repeats the motion to 270,1200 even though
  // the move already went there.
  EXPECT_EQ(calls(kInjections), (Calls{"OVRenPyMotion 1000000,1,540,1200", "OVRenPyButton 1000000,1,1,1",
                                       "OVRenPyMotion 2000000,1,270,1200", "OVRenPyMotion 3000000,1,270,1200",
                                       "OVRenPyButton 3000000,1,1,0"}));
  EXPECT_EQ(ov_sdl3_mouse_buttons(), 0u);

  clearCalls();
  // Control 1 with value 1.0 presses mouse button 1. The helper's default time of 0 shows up as
  // the leading 0 in the expected call.
  ASSERT_EQ(extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 1, 1.0f), 0);
  ASSERT_EQ(pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f, 4), 0);
  ASSERT_EQ(pointer(OV_RENPY_INPUT_POINTER_CANCEL, 0.5f, 0.5f, 5), 0);
  // The down at 4 ms adds no second press and the cancel at 5 ms adds no release; each leaves just
  // its motion.
  EXPECT_EQ(calls(kInjections), (Calls{"OVRenPyButton 0,1,1,1", "OVRenPyMotion 4000000,1,540,1200",
                                       "OVRenPyMotion 5000000,1,540,1200"}))
      << "button 1 stays held by the mouse button";
  // SDL's mask has button 1 in its lowest bit, so 1 means that button alone is still down.
  EXPECT_EQ(ov_sdl3_mouse_buttons(), 1u);
}

TEST_F(Sdl3HostTest, InputNeedsTheMainLoopAndAFocusedWindow) {
  start();
  // Taking the two focuses away one at a time shows the fallback: losing the keyboard focus alone
  // is harmless, and input is refused only once the mouse focus is gone too.
  ov_sdl3_set_keyboard_focus(nullptr);
  EXPECT_EQ(pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f), 0) << "the mouse focus serves";
  ov_sdl3_set_mouse_focus(nullptr);
  EXPECT_EQ(pointer(OV_RENPY_INPUT_POINTER_UP, 0.5f, 0.5f), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(key(OV_RENPY_INPUT_KEY_DOWN, 4), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(backend->send_text("a", 1), OV_RENPY_STATUS_WRONG_STATE);
  // Focus is given back first, so the ended main loop is the only reason left for the next
  // refusal.
  ov_sdl3_set_keyboard_focus(window);
  ASSERT_EQ(backend->end_main_loop(nullptr, 0), OV_RENPY_STATUS_OK);
  EXPECT_EQ(key(OV_RENPY_INPUT_KEY_DOWN, 4), OV_RENPY_STATUS_WRONG_STATE);
  // The loop has ended by now, yet a null event is reported as invalid and not as wrong state: the
  // argument is checked before the state.
  EXPECT_EQ(backend->send_input(nullptr), OV_RENPY_STATUS_INVALID);
}

TEST_F(Sdl3HostTest, PointerInAWindowWithoutASizeIsRefused) {
  start();
  // Armed after start() so that the failure meets the lookup made for this event and not one made
  // during setup.
  ov_sdl3_fail_next("GetWindowSize", 1);
  EXPECT_EQ(pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f), OV_RENPY_STATUS_INVALID);
  EXPECT_TRUE(calls(kInjections).empty());
}

// The code is a scancode for the key types and a command number for OV_RENPY_INPUT_HOST_COMMAND.
struct KeyCase {
  const char *name;
  uint32_t type;
  int32_t code;
  int status;
  Calls injected;
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(KeyCase)

class KeyMapping : public Sdl3HostTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyMapping, ScancodesAndHostCommands) {
  const KeyCase &c = GetParam();
  start();
  EXPECT_EQ(key(c.type, c.code, 9), c.status);
  EXPECT_EQ(calls(kInjections), c.injected);
}

// Scancodes 1 to 511 are accepted; 0 is SDL's unknown key and 512 is one past the end of its
// table. Command 5 becomes a press and a release of scancode 22 with the same time, and command 6
// starts text input without any key call.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyMapping,
    ::testing::Values(KeyCase{"Down4", OV_RENPY_INPUT_KEY_DOWN, 4, 0, {"OVRenPyKey 9000000,4,1"}},
                      KeyCase{"Up4", OV_RENPY_INPUT_KEY_UP, 4, 0, {"OVRenPyKey 9000000,4,0"}},
                      KeyCase{"Scancode511", OV_RENPY_INPUT_KEY_DOWN, 511, 0, {"OVRenPyKey 9000000,511,1"}},
                      KeyCase{"Scancode0", OV_RENPY_INPUT_KEY_DOWN, 0, 1, {}},
                      KeyCase{"Scancode512", OV_RENPY_INPUT_KEY_UP, 512, 1, {}},
                      KeyCase{"TapS", OV_RENPY_INPUT_HOST_COMMAND, 5, 0,
                              {"OVRenPyKey 9000000,22,1", "OVRenPyKey 9000000,22,0"}},
                      KeyCase{"BeginText", OV_RENPY_INPUT_HOST_COMMAND, 6, 0, {"StartTextInput 1"}},
                      KeyCase{"OtherCommand", OV_RENPY_INPUT_HOST_COMMAND, 2, 1, {}},
                      KeyCase{"UnknownType", 8, 4, 1, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A key's record changes before its injection: a refused down still counts as held, so the
// reset releases it; a failed tap key-up leaves S released.
TEST_F(Sdl3HostTest, FailedInjectionsKeepTheRecordTheStepsLeave) {
  start();
  // The same injection failure is reported differently by the two paths: a plain key returns
  // invalid, a tap command returns failure.
  ov_sdl3_fail_next("OVRenPyKey", 1);
  EXPECT_EQ(key(OV_RENPY_INPUT_KEY_DOWN, 7), OV_RENPY_STATUS_INVALID);
  ov_sdl3_fail_next("OVRenPyKey", 1);
  EXPECT_EQ(command(OV_RENPY_HOST_COMMAND_TAP_KEY_22), OV_RENPY_STATUS_FAILURE);  // down failed: S held
  clearCalls();
  ops->reset_input();
  // Releases made by a reset carry time 0, since no host event stands behind them.
  EXPECT_EQ(calls({"OVRenPyKey"}), (Calls{"OVRenPyKey 0,7,0", "OVRenPyKey 0,22,0"}));

  ov_sdl3_fail_later("OVRenPyKey", 1, 1);  // the tap's down goes through, its up fails
  EXPECT_EQ(command(OV_RENPY_HOST_COMMAND_TAP_KEY_22), OV_RENPY_STATUS_FAILURE);
  clearCalls();
  ops->reset_input();
  EXPECT_TRUE(calls({"OVRenPyKey"}).empty()) << "S counts as released";

  ov_sdl3_fail_next("StartTextInput", 1);
  EXPECT_EQ(command(OV_RENPY_HOST_COMMAND_BEGIN_TEXT), OV_RENPY_STATUS_FAILURE);
}

// Key 9 goes down and up again before the reset, so it must be missing from the releases. Touch
// holds button 1 and the mouse holds button 3, which gives one release for each.
TEST_F(Sdl3HostTest, ResetReleasesExactlyTheHeldKeysButtonsAndTouch) {
  start();
  ASSERT_EQ(key(OV_RENPY_INPUT_KEY_DOWN, 4), 0);
  ASSERT_EQ(key(OV_RENPY_INPUT_KEY_DOWN, 22), 0);
  ASSERT_EQ(key(OV_RENPY_INPUT_KEY_DOWN, 9), 0);
  ASSERT_EQ(key(OV_RENPY_INPUT_KEY_UP, 9), 0);
  ASSERT_EQ(pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f), 0);
  ASSERT_EQ(extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 3, 1.0f), 0);
  clearCalls();
  ops->reset_input();
  EXPECT_EQ(calls(kInjections), (Calls{"OVRenPyKey 0,4,0", "OVRenPyKey 0,22,0", "OVRenPyButton 0,1,1,0",
                                       "OVRenPyButton 0,1,3,0"}));
  clearCalls();
  ops->reset_input();
  EXPECT_TRUE(calls(kInjections).empty()) << "everything was cleared";
  // Button 1 is pressed only when nothing holds it yet, so a fresh press here shows that the reset
  // also forgot the touch.
  ASSERT_EQ(pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f), 0);
  EXPECT_EQ(calls({"OVRenPyButton"}), (Calls{"OVRenPyButton 0,1,1,1"})) << "touch was cleared too";
}

TEST_F(Sdl3HostTest, ResetOutsideTheMainLoopDoesNothing) {
  start();
  ASSERT_EQ(key(OV_RENPY_INPUT_KEY_DOWN, 4), 0);
  ASSERT_EQ(backend->end_main_loop(nullptr, 0), OV_RENPY_STATUS_OK);  // releases key 4
  clearCalls();
  ops->reset_input();
  EXPECT_TRUE(calls({}).empty());
}

// The length is the byte count passed to send_text; starts_text_input tells whether the call has
// to switch text input on by itself.
struct TextCase {
  const char *name;
  size_t length;
  bool text_input_on;
  int status;
  bool starts_text_input;
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(TextCase)

class TextMapping : public Sdl3HostTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextMapping, LengthsAndTextInputState) {
  const TextCase &c = GetParam();
  start();
  // Done before the calls are cleared, so that this setup call is not counted as one made by
  // send_text.
  if (c.text_input_on) ASSERT_TRUE(OVRenPySDL3_StartTextInput(window));
  clearCalls();
  // For length 0 the buffer still holds one character, so the zero count is what gets refused and
  // not an empty buffer.
  const std::string text(c.length == 0 ? 1 : c.length, 'x');
  EXPECT_EQ(backend->send_text(text.c_str(), static_cast<uint32_t>(c.length)), c.status);
  const Calls started = calls({"StartTextInput"});
  EXPECT_EQ(started.size(), c.starts_text_input ? 1u : 0u);
  const std::vector<SDL_Event> events = takeEvents();
  if (c.status == 0) {
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::string(events[0].text.text), text) << "every byte, terminated";
  } else {
    // A refusal must come before the injection call, not merely leave the queue empty.
    EXPECT_TRUE(calls({"OVRenPyText"}).empty());
    EXPECT_TRUE(events.empty());
  }
}

// The limit is inclusive: 4096 bytes arrive whole and 4097 are refused outright, not cut short.
INSTANTIATE_TEST_SUITE_P(Rows, TextMapping,
                         ::testing::Values(TextCase{"OneByteStartsTextInput", 1, false, 0, true},
                                           TextCase{"OneByteWithTextInputOn", 1, true, 0, false},
                                           TextCase{"Limit4096", 4096, true, 0, false},
                                           TextCase{"Over4097", 4097, true, 1, false},
                                           TextCase{"Empty", 0, true, 1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Sdl3HostTest, TextReachesTheQueueNulTerminated) {
  start();
  // The length counts bytes, not characters: the accented letter takes two in UTF-8, so five
  // letters make 1 + 2 + 3 = 6.
  const char bytes[] = "h\xc3\xa9llo-and-more";
  ASSERT_EQ(backend->send_text(bytes, 6), 0);  // "h\xc3\xa9llo": the rest is not the event's
  const std::vector<SDL_Event> events = takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, static_cast<uint32_t>(SDL_EVENT_TEXT_INPUT));
  EXPECT_STREQ(events[0].text.text, "h\xc3\xa9llo");
  EXPECT_EQ(backend->send_text(nullptr, 1), OV_RENPY_STATUS_INVALID);
}

struct WheelCase {
  const char *name;
  float x, y;
  int status;
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(WheelCase)

class WheelMapping : public Sdl3HostTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelMapping, WithinHundredStepsIsInjected) {
  const WheelCase &c = GetParam();
  start();
  EXPECT_EQ(extended(OV_RENPY_EXT_WHEEL, 0, 0, 0, c.x, c.y, 3), c.status);
  const Calls wheels = calls({"OVRenPyWheel"});
  EXPECT_EQ(wheels.size(), c.status == 0 ? 1u : 0u);
}

// Both axes accept -100 to 100 with the ends included, and one axis out of range refuses the
// event.
INSTANTIATE_TEST_SUITE_P(Rows, WheelMapping,
                         ::testing::Values(WheelCase{"Small", 0.0f, 0.3f, 0}, WheelCase{"Limit", -100.0f, 100.0f, 0},
                                           WheelCase{"Over", 0.0f, 150.0f, 1}, WheelCase{"OverX", -100.5f, 0.0f, 1},
                                           WheelCase{"NaN", kNaN, 0.0f, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Sdl3HostTest, WheelCarriesTheHostsTimeAndValues) {
  start();
  // Unlike pointer positions, wheel steps pass through unscaled and keep their sign and fraction.
  ASSERT_EQ(extended(OV_RENPY_EXT_WHEEL, 0, 0, 0, -1.5f, 2.0f, 3), 0);
  EXPECT_EQ(calls({"OVRenPyWheel"}), (Calls{"OVRenPyWheel 3000000,1,-1.5,2"}));
}

// From x = 100 in a 1080-wide window, a full-width move lands on the last column; the host cursor
// follows, visible.
TEST_F(Sdl3HostTest, RelativeMotionIsClampedAndReportsTheCursor) {
  start();
  // Injected directly to set the starting position without going through the backend, so no cursor
  // report comes from it.
  ASSERT_TRUE(OVRenPySDL3_OVRenPyMotion(0, window, 100.0f, 1200.0f));
  clearCalls();
  // The move is a fraction of the window: 100 + 1.0 * 1080 = 1180, clamped to 1079.
  ASSERT_EQ(extended(OV_RENPY_EXT_RELATIVE_MOTION, 0, 0, 0, 1.0f, 0.0f, 4), 0);
  EXPECT_EQ(calls({"OVRenPyMotion"}), (Calls{"OVRenPyMotion 4000000,1,1079,1200"}));
  ASSERT_EQ(recorded().cursors.size(), 1u);
  // The report turns the clamped pixel back into a fraction, 1079 / 1080 across and 1200 / 2400 =
  // 0.5 down.
  EXPECT_NEAR(recorded().cursors[0][0], 1079.0f / 1080.0f, 1e-6);
  EXPECT_NEAR(recorded().cursors[0][1], 0.5f, 1e-6);
  EXPECT_EQ(recorded().cursors[0][2], 1.0f);

  // Starts from where the last move ended: 1079 - 1080 = -1 is clamped to 0, and 1200 - 0.25 *
  // 2400 = 600.
  ASSERT_EQ(extended(OV_RENPY_EXT_RELATIVE_MOTION, 0, 0, 0, -1.0f, -0.25f, 5), 0);
  EXPECT_EQ(calls({"OVRenPyMotion"}).back(), "OVRenPyMotion 5000000,1,0,600");
  EXPECT_EQ(extended(OV_RENPY_EXT_RELATIVE_MOTION, 0, 0, 0, 1.5f, 0.0f), OV_RENPY_STATUS_INVALID);
  // A relative move without a window size is a wrong state, whereas an absolute pointer event in
  // the same situation is invalid.
  ov_sdl3_fail_next("GetWindowSize", 1);
  EXPECT_EQ(extended(OV_RENPY_EXT_RELATIVE_MOTION, 0, 0, 0, 0.1f, 0.0f), OV_RENPY_STATUS_WRONG_STATE);
}

TEST_F(Sdl3HostTest, MouseButtonsPressOnChangeOnly) {
  start();
  ASSERT_EQ(extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 2, 1.0f, 0, 0, 6), 0);
  ASSERT_EQ(extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 2, 1.0f, 0, 0, 7), 0);
  ASSERT_EQ(extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 2, 0.0f, 0, 0, 8), 0);
  ASSERT_EQ(pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f, 9), 0);
  clearCalls();
  // Neither the press nor the release may reach SDL, because touch holds button 1 before, during
  // and after them.
  ASSERT_EQ(extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 1, 1.0f, 0, 0, 10), 0);  // touch already presses 1
  ASSERT_EQ(extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 1, 0.0f, 0, 0, 11), 0);
  EXPECT_TRUE(calls({"OVRenPyButton"}).empty());
  // Buttons run from 1 to 3, and the value has to be exactly 0 or 1, so a half press is refused.
  EXPECT_EQ(extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 4, 1.0f), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 0, 1.0f), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 1, 0.5f), OV_RENPY_STATUS_INVALID);
}

// One field is broken at a time and put right before the next, so each refusal has a single cause.
TEST_F(Sdl3HostTest, ExtendedEventsAreCheckedBeforeAnything) {
  start();
  OVRenPyExtendedInputEventV1 event{};
  event.size = 39;
  event.type = OV_RENPY_EXT_WHEEL;
  EXPECT_EQ(backend->send_extended_input(&event), OV_RENPY_STATUS_INVALID);
  event.size = sizeof event;
  event.reserved = 1;
  EXPECT_EQ(backend->send_extended_input(&event), OV_RENPY_STATUS_INVALID);
  event.reserved = 0;
  event.type = 9;
  EXPECT_EQ(backend->send_extended_input(&event), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(backend->send_extended_input(nullptr), OV_RENPY_STATUS_INVALID);
  ASSERT_EQ(backend->end_main_loop(nullptr, 0), OV_RENPY_STATUS_OK);
  // A wheel step of 1,1 is within its limits, so only the ended loop can refuse it.
  EXPECT_EQ(extended(OV_RENPY_EXT_WHEEL, 0, 0, 0, 1, 1), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(extended(OV_RENPY_EXT_RESET_INPUT), OV_RENPY_STATUS_OK) << "a reset is always taken";
}

}  // namespace
}  // namespace sdl3_test

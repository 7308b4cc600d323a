// The video driver's event pump through the real SDL 1.2 core: host records in, SDL 1.2 events
// out, as a game's event loop reads them. Each case runs in its own process.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_host.h"
#include "ov_platform/native_window_control.h"
#include "sdl1_fixture.h"

namespace {

// What the game's event loop reads, one line an event: "motion x y", "down b x y", "up b x y",
// "key+ sym scancode unicode", "key- ...", "active gain state", "resize w h", "expose", "quit".
std::vector<std::string> Pump() {
  std::vector<std::string> out;
  SDL_Event e;
  // Drains the queue, so each expectation covers just the events since the previous Pump.
  while (SDL_PollEvent(&e)) {
    char text[96];
    switch (e.type) {
      case SDL_MOUSEMOTION:
        std::snprintf(text, sizeof text, "motion %d %d", e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        std::snprintf(text, sizeof text, "%s %d %d %d", e.type == SDL_MOUSEBUTTONDOWN ? "down" : "up", e.button.button,
                      e.button.x, e.button.y);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // The # flag prints no 0x before a zero, which is why keys without text end in a plain 0.
        std::snprintf(text, sizeof text, "key%c %d %d %#x", e.type == SDL_KEYDOWN ? '+' : '-', e.key.keysym.sym,
                      e.key.keysym.scancode, e.key.keysym.unicode);
        break;
      case SDL_ACTIVEEVENT:
        std::snprintf(text, sizeof text, "active %d %d", e.active.gain, e.active.state);
        break;
      case SDL_VIDEORESIZE:
        std::snprintf(text, sizeof text, "resize %d %d", e.resize.w, e.resize.h);
        break;
      case SDL_VIDEOEXPOSE:
        std::snprintf(text, sizeof text, "expose");
        break;
      case SDL_QUIT:
        std::snprintf(text, sizeof text, "quit");
        break;
      default:
        // An unexpected event type still yields a line, so it fails the comparison instead of
        // vanishing.
        std::snprintf(text, sizeof text, "other %d", e.type);
        break;
    }
    out.push_back(text);
  }
  return out;
}

// Fields not passed in stay zero; size must be set because the record carries its own length.
OVRenPyInputEventV1 Input(uint32_t kind, float x, float y, int32_t code = 0) {
  OVRenPyInputEventV1 e{};
  e.size = OV_RENPY_INPUT_EVENT_SIZE;
  e.type = kind;
  e.x = x;
  e.y = y;
  e.code = code;
  return e;
}

// For mouse buttons, control is the button number and value its state; the wheel and relative
// motion put their amounts in x and y.
OVRenPyExtendedInputEventV1 Extended(uint32_t type, float x, float y, int32_t control = 0, float value = 0) {
  OVRenPyExtendedInputEventV1 e{};
  e.size = OV_RENPY_EXTENDED_INPUT_EVENT_SIZE;
  e.type = type;
  e.x = x;
  e.y = y;
  e.control = control;
  e.value = value;
  return e;
}

class DriverEvents : public ::testing::Test {
 protected:
  // Uses the host's size as the video mode, so positions from 0 to 1 map straight onto screen
  // pixels.
  void Open(int32_t width, int32_t height) {
    host_ = ov_sdl1_test_host_start(width, height);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(width, height, 0, SDL_OPENGL), nullptr) << SDL_GetError();
    // SDL 1.2 leaves keysym.unicode at zero unless this is enabled, and the text test reads it.
    SDL_EnableUNICODE(1);
    // Discards the events of starting up, so that each test begins with an empty queue.
    Pump();
  }
  void SetUp() override { Open(1920, 1080); }
  void TearDown() override {
    SDL_Quit();
    ov_sdl1_test_host_stop();
  }
  void Send(const OVRenPyInputEventV1 &e) { ASSERT_EQ(OVRenPySDL1HostEnqueueInput(&e), 0); }
  void Send(const OVRenPyExtendedInputEventV1 &e) { ASSERT_EQ(OVRenPySDL1HostEnqueueExtendedInput(&e), 0); }
  // Puts the pointer at a known place and swallows the motion event.
  void MoveTo(float x, float y) {
    Send(Input(OV_RENPY_INPUT_POINTER_MOVE, x, y));
    Pump();
  }
  OVSdl1TestHost *host_ = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(DriverEvents, TouchBecomesMotionAndTheLeftButton) {
  Send(Input(OV_RENPY_INPUT_POINTER_DOWN, 1.0f, 1.0f));
  Send(Input(OV_RENPY_INPUT_POINTER_MOVE, 0.5f, 0.5f));
  Send(Input(OV_RENPY_INPUT_POINTER_UP, 0.5f, 0.5f));
  // Positions scale by width - 1 and lose their fraction: 1.0 gives 1919, and 0.5 * 1919 = 959.5
  // gives 959. The up adds no motion because the pointer is already there.
  EXPECT_EQ(Pump(), (Events{"motion 1919 1079", "down 1 1919 1079", "motion 959 539", "up 1 959 539"}));
  EXPECT_EQ(host_->cursor_visible, 0);
}

TEST_F(DriverEvents, APointerUpWhileAMouseButtonHoldsButtonOneStaysPressed) {
  MoveTo(0.5f, 0.5f);
  Send(Extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 0, 1, 1.0f));
  Send(Input(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f));
  Send(Input(OV_RENPY_INPUT_POINTER_UP, 0.5f, 0.5f));
  Events events = Pump();
  // The touch's up keeps button 1 pressed while the mouse button holds it.
  EXPECT_EQ(events, (Events{"down 1 959 539", "down 1 959 539", "down 1 959 539"}));
  // Only when the last holder lets go does the game see button 1 rise.
  Send(Extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 0, 1, 0.0f));
  EXPECT_EQ(Pump(), (Events{"up 1 959 539"}));
}

TEST_F(DriverEvents, MouseButtonsOutsideOneToThreeAreDropped) {
  MoveTo(0.25f, 0.25f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Send(Extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 0, 3, nan));   // NaN counts as down
  Send(Extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 0, 0, 1.0f));
  Send(Extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 0, 4, 1.0f));
  Send(Extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 0, 0x108, 1.0f));  // low 8 bits: 8
  Send(Extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 0, 0x102, 1.0f));  // low 8 bits: 2
  EXPECT_EQ(Pump(), (Events{"down 3 479 269", "down 2 479 269"}));
  const int cursor_calls = host_->cursor_calls;
  // A reset releases the buttons still held, in ascending order, so the game is not left with one
  // stuck down.
  Send(Extended(OV_RENPY_EXT_RESET_INPUT, 0, 0));
  EXPECT_EQ(Pump(), (Events{"up 2 479 269", "up 3 479 269"}));
  EXPECT_GT(host_->cursor_calls, cursor_calls);
}

TEST_F(DriverEvents, RelativeMotionCarriesFractionsAndClampsAtTheEdges) {
  ov_sdl1_test_host_stop();
  SDL_Quit();
  // On this size, steps of 1/2048 are exact in binary, so the rounding checks do not depend on
  // float error.
  Open(1024, 512);
  MoveTo(0.0f, 0.0f);
  const float step = 1.0f / 2048.0f;  // half a pixel on 1024
  Send(Extended(OV_RENPY_EXT_RELATIVE_MOTION, step, 0));
  EXPECT_EQ(Pump(), (Events{})) << "0.5 rounds to 0 (ties to even) and is carried";
  Send(Extended(OV_RENPY_EXT_RELATIVE_MOTION, step, 0));
  EXPECT_EQ(Pump(), (Events{"motion 1 0"})) << "0.5 + 0.5 moves one pixel";
  EXPECT_EQ(host_->cursor_visible, 1) << "relative motion drives the host cursor";
  Send(Extended(OV_RENPY_EXT_RELATIVE_MOTION, step, 0));
  Pump();
  MoveTo(0.0f, 0.0f);  // the mouse moved by something else: the carry is dropped
  EXPECT_EQ(host_->cursor_visible, 0);
  // Had the earlier half pixel survived the absolute move, this step would complete a whole pixel
  // and produce a motion.
  Send(Extended(OV_RENPY_EXT_RELATIVE_MOTION, step, 0));
  EXPECT_EQ(Pump(), (Events{}));

  // Hitting the right edge clamps to width - 1 and drops only the x remainder.
  Send(Extended(OV_RENPY_EXT_RELATIVE_MOTION, 2.0f, 1.5f / 512.0f));
  // y moves 1.5 pixels, which rounds to 2 and leaves -0.5. x is cut off at 1023.
  EXPECT_EQ(Pump(), (Events{"motion 1023 2"}));
  // A zero step exposes what is still carried: a kept x remainder or a wrongly rounded y would
  // move the pointer here.
  Send(Extended(OV_RENPY_EXT_RELATIVE_MOTION, 0.0f, 0.0f));
  EXPECT_EQ(Pump(), (Events{})) << "y carries -0.5: wanted -0.5 rounds to 0";
  // Steps far beyond any integer are clamped as floats before conversion.
  Send(Extended(OV_RENPY_EXT_RELATIVE_MOTION, -3.0e38f, 3.0e38f));
  EXPECT_EQ(Pump(), (Events{"motion 0 511"}));
  const int cursor_calls = host_->cursor_calls;
  Send(Extended(OV_RENPY_EXT_RELATIVE_MOTION, std::numeric_limits<float>::infinity(), 0));
  EXPECT_EQ(Pump(), (Events{}));
  EXPECT_GT(host_->cursor_calls, cursor_calls) << "a non-finite move is dropped but still reports the cursor";
}

TEST_F(DriverEvents, WheelStepsCarryTheirRemainderAndAreBounded) {
  MoveTo(0.0f, 0.0f);
  Send(Extended(OV_RENPY_EXT_WHEEL, 0, 0.6f));
  EXPECT_EQ(Pump(), (Events{}));
  // 0.6 + 0.6 = 1.2: one step up, sent as a press and release of button 4, with 0.2 carried on.
  Send(Extended(OV_RENPY_EXT_WHEEL, 0, 0.6f));
  EXPECT_EQ(Pump(), (Events{"down 4 0 0", "up 4 0 0"}));
  Send(Extended(OV_RENPY_EXT_WHEEL, 0, -2.2f));  // with 0.2 carried: -2.0
  EXPECT_EQ(Pump(), (Events{"down 5 0 0", "up 5 0 0", "down 5 0 0", "up 5 0 0"}));
  // Neither an oversized amount nor NaN yields a step.
  Send(Extended(OV_RENPY_EXT_WHEEL, 0, 100.5f));
  Send(Extended(OV_RENPY_EXT_WHEEL, 0, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(Pump(), (Events{}));
  Send(Extended(OV_RENPY_EXT_WHEEL, 0, 60.0f));  // the core's queue holds 127 events
  // 60 steps of two events each make 120, which still fits the queue.
  EXPECT_EQ(Pump().size(), 120u);
}

TEST_F(DriverEvents, KeysFollowTheUsageTable) {
  struct Case {
    // 300 shows that the table is looked up with the full number: its low 8 bits are 44, the space
    // key, yet the key stays unknown and only the scancode is cut to 44.
    int usage;
    int sym;
  } cases[] = {{4, SDLK_a},        {29, SDLK_z},      {30, SDLK_1},       {39, SDLK_0},       {40, SDLK_RETURN},
               {41, SDLK_ESCAPE},  {44, SDLK_SPACE},  {49, SDLK_BACKSLASH}, {50, SDLK_UNKNOWN}, {53, SDLK_BACKQUOTE},
               {58, SDLK_F1},      {69, SDLK_F12},    {70, SDLK_UNKNOWN}, {76, SDLK_DELETE},  {82, SDLK_UP},
               {224, SDLK_LCTRL},  {231, SDLK_RMETA}, {300, SDLK_UNKNOWN}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.usage);
    OVRenPyInputEventV1 down = Input(OV_RENPY_INPUT_KEY_DOWN, 0, 0, c.usage);
    // A value that would show up in the output if the driver took any notice of it.
    down.modifiers = 0xFFFF;  // not read
    Send(down);
    Send(Input(OV_RENPY_INPUT_KEY_UP, 0, 0, c.usage));
    char plus[48], minus[48];
    std::snprintf(plus, sizeof plus, "key+ %d %d 0", c.sym, c.usage & 0xFF);
    std::snprintf(minus, sizeof minus, "key- %d %d 0", c.sym, c.usage & 0xFF);
    Events events = Pump();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], plus);
    EXPECT_EQ(events[1], minus);
  }
}

TEST_F(DriverEvents, TextBecomesUtf16UnitsOnUnknownKeys) {
  const uint8_t text[] = {0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80};
  ASSERT_EQ(OVRenPySDL1HostEnqueueText(text, sizeof text), 0);
  // C3 A9 is U+00E9, one unit. F0 9F 98 80 is U+1F600: less 0x10000 that is 0xF600, whose upper
  // ten bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00. Each unit is a press and
  // release of its own.
  EXPECT_EQ(Pump(), (Events{"key+ 0 0 0xe9", "key- 0 0 0xe9", "key+ 0 0 0xd83d", "key- 0 0 0xd83d",
                            "key+ 0 0 0xde00", "key- 0 0 0xde00"}));
}

TEST_F(DriverEvents, LifecycleTable) {
  struct Case {
    uint32_t type;
    // The rows run in order within one session. SDL 1.2 posts an active event only when the state
    // changes, so each loss has to be followed by its gain. State 7 is mouse focus, input focus
    // and active together.
    Events events;
  } cases[] = {
      {OV_RENPY_LIFECYCLE_PAUSE, {"active 0 7"}},
      {OV_RENPY_LIFECYCLE_RESUME, {"active 1 7", "expose"}},
      {OV_RENPY_LIFECYCLE_STOP, {"active 0 7"}},
      {OV_RENPY_LIFECYCLE_START, {"active 1 7", "expose"}},
      {OV_RENPY_LIFECYCLE_LOW_MEMORY, {"expose"}},
      {OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN, {}},
      {OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END, {}},
      {OV_RENPY_LIFECYCLE_AUDIO_OUTPUT_RESTART, {}},
      {OV_RENPY_LIFECYCLE_TERMINATE, {"quit"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(OVRenPySDL1HostForwardLifecycle(c.type, nullptr), 0);
    EXPECT_EQ(Pump(), c.events);
  }
}

TEST_F(DriverEvents, ARotatedSurfaceResizesTheScreen) {
  ov_platform_native_window_set_size(host_->window, 1080, 1920);
  // The same window is handed over again; the host reads its new size, finds it differs from the
  // last one and forwards the surface change that becomes the resize.
  OVAndroidSDL1SetWindow(host_->window);
  EXPECT_EQ(Pump(), (Events{"resize 1080 1920", "expose"}));
  // The screen itself has the new size, not just the event.
  EXPECT_EQ(SDL_GetVideoInfo()->current_w, 1080);
}

// The core remembers the last resize it posted; a later session turning to that same size must
// still get its resize.
TEST_F(DriverEvents, ALaterSessionGetsAResizeToTheSizeAnEarlierOneEndedWith) {
  ov_platform_native_window_set_size(host_->window, 1080, 1920);
  OVAndroidSDL1SetWindow(host_->window);
  EXPECT_EQ(Pump(), (Events{"resize 1080 1920", "expose"}));
  SDL_Quit();
  ov_sdl1_test_host_stop();
  // Starts at the original size again, while the core, in the same process, may still remember
  // 1080x1920 as its last resize.
  Open(1920, 1080);
  ov_platform_native_window_set_size(host_->window, 1080, 1920);
  OVAndroidSDL1SetWindow(host_->window);
  EXPECT_EQ(Pump(), (Events{"resize 1080 1920", "expose"}));
}

TEST_F(DriverEvents, ControllerTypesOnlyReportTheCursor) {
  // Relies on the controller types having consecutive values from attach to axis.
  for (uint32_t type = OV_RENPY_EXT_CONTROLLER_ATTACH; type <= OV_RENPY_EXT_CONTROLLER_AXIS; ++type) {
    const int before = host_->cursor_calls;
    Send(Extended(type, 0.5f, 0.5f, 1, 1.0f));
    EXPECT_EQ(Pump(), (Events{}));
    EXPECT_GT(host_->cursor_calls, before);
  }
}

TEST_F(DriverEvents, QuitRecordAndStopRequestEndTheGame) {
  EXPECT_EQ(OVRenPySDL1HostRequestStop(), 0);
  // The game gets a stop request as one ordinary quit event, the same as for the terminate
  // lifecycle.
  EXPECT_EQ(Pump(), (Events{"quit"}));
}

}  // namespace

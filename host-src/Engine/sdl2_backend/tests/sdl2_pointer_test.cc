// Host pointer, extended mouse buttons, relative motion and wheel as the events SDL queues.
#include <cmath>

#include "ov_renpy/runtime_codes.h"
#include "sdl2_backend_fixture.h"

namespace sdl2_test {
namespace {

// Needs nothing beyond the shared fixture; the type exists to give these tests a suite name of
// their own.
class Sdl2Pointer : public Sdl2BackendTest {};

TEST_F(Sdl2Pointer, CoordinatesMapToPixelsInsideTheWindow) {
  start(1280, 720);
  // The pixel is the coordinate times the window size, truncated and capped at the last pixel. 1.0
  // * 1280 = 1280 becomes 1279, 0.9999 * 720 = 719.9 becomes 719, and 0.0008 * 1280 = 1.02 becomes
  // 1.
  struct Case {
    const char *name;
    float x, y;
    int px, py;
  } cases[] = {
      {"top left", 0.0f, 0.0f, 0, 0},       {"bottom right edge", 1.0f, 1.0f, 1279, 719},
      {"centre", 0.5f, 0.5f, 640, 360},     {"just below one", 0.9999f, 0.9999f, 1279, 719},
      {"truncated", 0.0008f, 0.0014f, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_DOWN, c.x, c.y), 0);
    ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_UP, c.x, c.y), 0);
    std::vector<SDL_Event> events = take({SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP});
    // A press and a release each push a motion before their button event, which makes four. All of
    // them must carry the same pixel.
    ASSERT_EQ(events.size(), 4u);
    for (const SDL_Event &e : events) {
      int x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
      int y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
      EXPECT_EQ(x, c.px);
      EXPECT_EQ(y, c.py);
    }
  }
}

TEST_F(Sdl2Pointer, RefusesBadCoordinatesAndAMissingWindow) {
  start();
  // Coordinates from 0 to 1 inclusive are accepted. NaN compares false with everything, so a plain
  // "below 0 or above 1" test would let it through; its row pins down that it is refused too.
  struct Case {
    const char *name;
    float x, y;
    int expected;
  } cases[] = {
      {"above one", 1.0001f, 0.5f, OV_RENPY_STATUS_INVALID},
      {"negative", 0.5f, -0.01f, OV_RENPY_STATUS_INVALID},
      {"not a number", NAN, 0.5f, OV_RENPY_STATUS_INVALID},
      {"infinite", 0.5f, INFINITY, OV_RENPY_STATUS_INVALID},
  };
  for (const Case &c : cases) EXPECT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_DOWN, c.x, c.y), c.expected) << c.name;
  // Built by hand because the pointer helper takes no code. The rest is zeroed, leaving the code
  // as the reason for the refusal.
  OVRenPyInputEventV1 coded{};
  coded.size = sizeof coded;
  coded.type = OV_RENPY_INPUT_POINTER_MOVE;
  coded.code = 1;
  EXPECT_EQ(backend->send_input(&coded), OV_RENPY_STATUS_INVALID) << "pointer events carry no code";
  set_focused(false);
  EXPECT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f), OV_RENPY_STATUS_WRONG_STATE);
  // Focus is restored so that the next refusal can be put down to the disabled event type.
  set_focused(true);
  // A press depends on SDL accepting its button event. With that type disabled the press is
  // refused instead of being half delivered as a lone motion.
  SDL_EventState(SDL_MOUSEBUTTONDOWN, SDL_DISABLE);
  EXPECT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_MOVE, 0.5f, 0.5f), 0) << "a move needs only motion";
  EXPECT_TRUE(take({SDL_MOUSEBUTTONDOWN}).empty());
}

TEST_F(Sdl2Pointer, TouchBecomesMotionAndButtonOneAndOpensAKeyboardSession) {
  start();
  // The hint must be unset beforehand, otherwise the "1" below would not show that the touch asked
  // for the keyboard session.
  EXPECT_EQ(SDL_GetHint("ORVALE_RENPY_BEGIN_KEYBOARD_SESSION"), nullptr);
  ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.25f, 0.5f), 0);
  EXPECT_STREQ(SDL_GetHint("ORVALE_RENPY_BEGIN_KEYBOARD_SESSION"), "1");
  ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_MOVE, 0.5f, 0.5f), 0);
  ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_UP, 0.5f, 0.5f), 0);
  std::vector<SDL_Event> events = take({SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP});
  ASSERT_EQ(events.size(), 5u);
  // The press gives motion and button down, the move gives one motion, and the release gives
  // motion and button up: 2 + 1 + 2 = 5 events.
  Uint32 expected[] = {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEMOTION, SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP};
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].type, expected[i]) << "event " << i;
  EXPECT_EQ(events[0].motion.windowID, SDL_GetWindowID(window));
  EXPECT_EQ(events[1].button.button, SDL_BUTTON_LEFT);
  EXPECT_EQ(events[1].button.clicks, 1);
  // Moving from 0.25 to 0.5 covers a quarter of the width, 320 pixels in the default window, which
  // is therefore 1280 wide.
  EXPECT_EQ(events[2].motion.xrel, 320) << "relative to the previous virtual position";
  EXPECT_EQ(events[4].button.state, SDL_RELEASED);
  // Calling back() on an empty vector is undefined, so the test stops here if no cursor was
  // recorded.
  ASSERT_FALSE(recorded().cursors.empty());
  EXPECT_EQ(recorded().cursors.back().visible, 0) << "absolute pointers hide the host cursor";
}

TEST_F(Sdl2Pointer, HeldExtendedButtonOneSurvivesATouchRelease) {
  start();
  ASSERT_EQ(send_extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 1, 1.0f), 0);
  ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f), 0);
  ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_UP, 0.5f, 0.5f), 0);
  std::vector<SDL_Event> buttons = take({SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP});
  // Three calls leave three button-down events and no release. With the extended button still
  // held, the end of the touch must not make button 1 appear to go up.
  ASSERT_EQ(buttons.size(), 3u);
  for (const SDL_Event &b : buttons) EXPECT_EQ(b.type, static_cast<Uint32>(SDL_MOUSEBUTTONDOWN));
  // While a touch is down the touch owns button 1: releasing the extended button pushes nothing.
  ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f), 0);
  // Clears the new touch's events, so the next check concerns the extended button's release alone.
  take({});
  ASSERT_EQ(send_extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 1, 0.0f), 0);
  EXPECT_TRUE(take({SDL_MOUSEBUTTONUP}).empty());
}

TEST_F(Sdl2Pointer, ExtendedMouseButtonsPushOnlyChanges) {
  start();
  // Buttons 1 to 3 are accepted, with a value of exactly 0 or 1. Pressing button 2 twice succeeds
  // both times but pushes one event, since the second press changes nothing. The last row uses a
  // valid button, so its refusal comes from the value 0.5.
  struct Step {
    int32_t button;
    float value;
    int expected;
    int pushed;  // 0 none, else the SDL button pushed
  } steps[] = {
      {2, 1.0f, 0, 2}, {2, 1.0f, 0, 0}, {3, 1.0f, 0, 3}, {2, 0.0f, 0, 2},
      {4, 1.0f, OV_RENPY_STATUS_INVALID, 0}, {0, 1.0f, OV_RENPY_STATUS_INVALID, 0}, {1, 0.5f, OV_RENPY_STATUS_INVALID, 0},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << "button " << s.button << " value " << s.value);
    EXPECT_EQ(send_extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, s.button, s.value), s.expected);
    std::vector<SDL_Event> pushed = take({SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP});
    // Zero covers both the accepted calls that change nothing and the refused ones; neither may
    // leave an event.
    if (s.pushed == 0) {
      EXPECT_TRUE(pushed.empty());
    } else {
      ASSERT_EQ(pushed.size(), 1u);
      EXPECT_EQ(pushed[0].button.button, s.pushed);
      EXPECT_EQ(pushed[0].button.state, s.value == 1.0f ? SDL_PRESSED : SDL_RELEASED);
    }
  }
  // The reset releases what is still held: button 3.
  ASSERT_EQ(send_extended(OV_RENPY_EXT_RESET_INPUT), 0);
  std::vector<SDL_Event> released = take({SDL_MOUSEBUTTONUP});
  ASSERT_EQ(released.size(), 1u);
  // SDL's right button is number 3, so the host's button number passes through unchanged.
  EXPECT_EQ(released[0].button.button, SDL_BUTTON_RIGHT);
}

TEST_F(Sdl2Pointer, RelativeMotionCarriesSubPixelRemainders) {
  start(1000, 500);
  // Sets the virtual pointer to pixel (500, 250), the base for the expected positions below.
  ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_MOVE, 0.5f, 0.5f), 0);
  take({});
  // At 1000 pixels wide, 0.0004 is 0.4 pixel: x stays 500 and 0.4 is carried. The second step
  // makes 0.8, which rounds to 501 and carries -0.2. Adding 0.2 then gives zero, so x stays 501. A
  // step of 900 pixels stops at 999 and clears the carry, so the final -0.4 rounds to no movement.
  struct Step {
    const char *name;
    float x;
    int expected_x;
  } steps[] = {
      {"0.4 pixel stays", 0.0004f, 500}, {"0.8 pixel rounds up", 0.0004f, 501},
      {"remainder -0.2 cancels", 0.0002f, 501}, {"far right clamps", 0.9f, 999},
      {"no carry after a clamp", -0.0004f, 999},
  };
  for (const Step &s : steps) {
    ASSERT_EQ(send_extended(OV_RENPY_EXT_RELATIVE_MOTION, 0, 0, 0.0f, s.x, 0.0f), 0) << s.name;
    std::vector<SDL_Event> motion = take({SDL_MOUSEMOTION});
    // A step too small to move a whole pixel still pushes one motion event, with the position
    // unchanged.
    ASSERT_EQ(motion.size(), 1u) << s.name;
    EXPECT_EQ(motion[0].motion.x, s.expected_x) << s.name;
    EXPECT_EQ(motion[0].motion.y, 250) << s.name;
  }
  ASSERT_FALSE(recorded().cursors.empty());
  EXPECT_EQ(recorded().cursors.back().visible, 1) << "relative motion shows the host cursor";
  // The recorded cursor is normalised from the clamped pixel: 999 / 1000 = 0.999.
  EXPECT_FLOAT_EQ(recorded().cursors.back().x, 0.999f);
  // An absolute pointer in between drops the remainder and hides the cursor again.
  ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_MOVE, 0.5f, 0.5f), 0);
  EXPECT_EQ(recorded().cursors.back().visible, 0);
  // A relative step of 1.5 is refused outright, unlike the 0.9 above, which is accepted and
  // clamped at the window's edge.
  EXPECT_EQ(send_extended(OV_RENPY_EXT_RELATIVE_MOTION, 0, 0, 0.0f, 1.5f, 0.0f), OV_RENPY_STATUS_INVALID);
  set_focused(false);
  EXPECT_EQ(send_extended(OV_RENPY_EXT_RELATIVE_MOTION, 0, 0, 0.0f, 0.1f, 0.0f), OV_RENPY_STATUS_WRONG_STATE);
}

TEST_F(Sdl2Pointer, WheelStepsRoundAwayFromZeroAndKeepThePreciseValue) {
  start();
  // Fractions round away from zero, so the smallest turn still scrolls: 0.3 gives 1, -0.2 gives -1
  // and 2.5 gives 3. Zero stays 0 and still pushes an event. A magnitude of 100 is accepted; 100.5
  // and NaN are refused.
  struct Case {
    float x, y;
    int expected;
    Sint32 steps_x, steps_y;
  } cases[] = {
      {0.0f, 0.3f, 0, 0, 1},  {0.0f, -0.2f, 0, 0, -1}, {2.5f, -2.5f, 0, 3, -3},
      {0.0f, 0.0f, 0, 0, 0},  {-100.0f, 100.0f, 0, -100, 100}, {0.0f, 100.5f, OV_RENPY_STATUS_INVALID, 0, 0},
      {NAN, 0.0f, OV_RENPY_STATUS_INVALID, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "wheel " << c.x << ", " << c.y);
    ASSERT_EQ(send_extended(OV_RENPY_EXT_WHEEL, 0, 0, 0.0f, c.x, c.y), c.expected);
    std::vector<SDL_Event> wheel = take({SDL_MOUSEWHEEL});
    if (c.expected != 0) {
      EXPECT_TRUE(wheel.empty());
      continue;
    }
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].wheel.x, c.steps_x);
    EXPECT_EQ(wheel[0].wheel.y, c.steps_y);
    // The unrounded value travels beside the whole steps, so 0.3 arrives as one step with a
    // precise value of 0.3.
    EXPECT_FLOAT_EQ(wheel[0].wheel.preciseX, c.x);
    EXPECT_FLOAT_EQ(wheel[0].wheel.preciseY, c.y);
    EXPECT_EQ(wheel[0].wheel.direction, static_cast<Uint32>(SDL_MOUSEWHEEL_NORMAL));
  }
}

TEST_F(Sdl2Pointer, ARealPointerTakesOverFromTheVirtualOne) {
  start(1000, 500);
  // Places the virtual pointer at the centre, so a cursor at 0.1 later cannot be a leftover of
  // this position.
  ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_MOVE, 0.5f, 0.5f), 0);
  SDL_WarpMouseInWindow(window, 100, 50);  // SDL's own motion: not pushed by the backend
  take({});
  // The wheel event makes the backend report its cursor without moving it. SDL's pointer at (100,
  // 50) in a 1000 by 500 window normalises to 0.1 on both axes.
  ASSERT_EQ(send_extended(OV_RENPY_EXT_WHEEL, 0, 0, 0.0f, 0.0f, 1.0f), 0);
  ASSERT_FALSE(recorded().cursors.empty());
  EXPECT_FLOAT_EQ(recorded().cursors.back().x, 0.1f) << "the cursor follows SDL's pointer";
  EXPECT_FLOAT_EQ(recorded().cursors.back().y, 0.1f);
}

// SDL drops its event watches when the engine quits it; the watch must be back once SDL runs again.
TEST_F(Sdl2Pointer, ARealPointerTakesOverAfterAnSdlRestart) {
  start(1000, 500);
  ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_MOVE, 0.5f, 0.5f), 0);
  restart_sdl();
  // Input goes through the backend once between the restart and the warp. It puts the virtual
  // pointer at 0.4, so the 0.1 expected below has to come from SDL's own motion after the restart.
  ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_MOVE, 0.4f, 0.4f), 0);
  SDL_WarpMouseInWindow(window, 100, 50);
  take({});
  ASSERT_EQ(send_extended(OV_RENPY_EXT_WHEEL, 0, 0, 0.0f, 0.0f, 1.0f), 0);
  ASSERT_FALSE(recorded().cursors.empty());
  EXPECT_FLOAT_EQ(recorded().cursors.back().x, 0.1f) << "the cursor follows SDL's pointer";
  EXPECT_FLOAT_EQ(recorded().cursors.back().y, 0.1f);
}

}  // namespace
}  // namespace sdl2_test

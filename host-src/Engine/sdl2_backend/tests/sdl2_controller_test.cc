// Virtual game controllers as SDL virtual joysticks with a controller mapping.
#include "ov_renpy/runtime_codes.h"
#include "sdl2_backend_fixture.h"

namespace sdl2_test {
namespace {

class Sdl2Controllers : public Sdl2BackendTest {
 protected:
  // The opened joystick of the only attached device.
  static SDL_Joystick *only_joystick() {
    if (SDL_NumJoysticks() != 1) return nullptr;
    // Finds only a joystick that is already open, here by the backend, and takes no reference of
    // its own, so the tests must not close it.
    return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(0));
  }
};

TEST_F(Sdl2Controllers, AttachIsIdempotentAndHoldsEightAtMost) {
  start();
  ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 7), 0);
  ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 7), 0);
  EXPECT_EQ(SDL_NumJoysticks(), 1) << "the same id uses one slot";
  EXPECT_TRUE(SDL_IsGameController(0));
  // Opened through SDL's controller interface rather than as a plain joystick, so the checks below
  // also cover the button and axis mapping.
  SDL_GameController *controller = SDL_GameControllerOpen(0);
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_BUTTON, 7, 0, 1.0f), 0);
  ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_AXIS, 7, 4, 1.0f), 0);
  SDL_GameControllerUpdate();
  EXPECT_EQ(SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_A), 1) << "button 0 is A";
  EXPECT_EQ(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT), SDL_JOYSTICK_AXIS_MAX);
  SDL_GameControllerClose(controller);
  // Seven new ids, 11 to 17, join id 7 and fill all eight slots.
  for (int32_t id = 11; id <= 17; ++id) ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_ATTACH, id), 0) << id;
  EXPECT_EQ(SDL_NumJoysticks(), 8);
  EXPECT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 9), OV_RENPY_STATUS_INPUT_REFUSED) << "a ninth";
  // All slots are taken, yet id 0 is answered as invalid rather than refused: the id is checked
  // before the search for room.
  EXPECT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 0), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_DETACH, 42), 0) << "unknown ids detach quietly";
  // Frees one of the eight slots, which lets id 9, refused above, attach below.
  ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_DETACH, 13), 0);
  EXPECT_EQ(SDL_NumJoysticks(), 7);
  EXPECT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 9), 0) << "a freed slot is reused";
  // Sent with device 0, which is no valid controller id: the reset is not aimed at a single
  // device.
  ASSERT_EQ(send_extended(OV_RENPY_EXT_RESET_INPUT), 0);
  EXPECT_EQ(SDL_NumJoysticks(), 0) << "the reset detaches every controller";
}

TEST_F(Sdl2Controllers, AxesAndTriggersMapOntoSdlRanges) {
  start();
  ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 5), 0);
  SDL_Joystick *joystick = only_joystick();
  ASSERT_NE(joystick, nullptr);
  // A trigger's range of 0 to 1 is spread over the whole SDL axis, so its rest position is the
  // minimum. A stick runs from -1 to 1 and rests at 0.
  EXPECT_EQ(SDL_JoystickGetAxis(joystick, 4), SDL_JOYSTICK_AXIS_MIN) << "triggers start released";
  EXPECT_EQ(SDL_JoystickGetAxis(joystick, 0), 0);
  // Triggers map 0 to -32768, 0.5 to 0 and 1 to 32767. Sticks scale each side to its own limit:
  // -0.5 gives -16384, while 0.5 of 32767 is 16383.5 and reads 16384 after rounding. Values just
  // outside a range are refused, not clamped.
  struct Case {
    int32_t axis;
    float value;
    int expected;
    Sint16 reads;
  } cases[] = {
      {4, 0.0f, 0, -32768},  {4, 1.0f, 0, 32767},   {5, 0.5f, 0, 0},     {0, -1.0f, 0, -32768},
      {0, 1.0f, 0, 32767},   {1, 0.5f, 0, 16384},   {2, -0.5f, 0, -16384}, {3, 0.25f, 0, 8192},
      {4, -0.1f, OV_RENPY_STATUS_INVALID, 0}, {0, -1.01f, OV_RENPY_STATUS_INVALID, 0},
      {1, 1.01f, OV_RENPY_STATUS_INVALID, 0}, {6, 0.0f, OV_RENPY_STATUS_INVALID, 0},
      {-1, 0.0f, OV_RENPY_STATUS_INVALID, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << " value " << c.value);
    ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_AXIS, 5, c.axis, c.value), c.expected);
    // Refused rows have no reading to compare, and axes 6 and -1 do not exist on the device.
    if (c.expected == 0) {
      EXPECT_EQ(SDL_JoystickGetAxis(joystick, c.axis), c.reads);
    }
  }
  // Axis and value are both valid here, so the answer depends only on id 6 never having been
  // attached.
  EXPECT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_AXIS, 6, 0, 0.0f), OV_RENPY_STATUS_WRONG_STATE) << "no such device";
}

TEST_F(Sdl2Controllers, ButtonsTakeExactlyZeroOrOne) {
  start();
  ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 2), 0);
  SDL_Joystick *joystick = only_joystick();
  ASSERT_NE(joystick, nullptr);
  // 14 is the highest button number; 15 is refused below.
  ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_BUTTON, 2, 14, 1.0f), 0);
  EXPECT_EQ(SDL_JoystickGetButton(joystick, 14), 1);
  ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_BUTTON, 2, 14, 0.0f), 0);
  EXPECT_EQ(SDL_JoystickGetButton(joystick, 14), 0);
  EXPECT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_BUTTON, 2, 15, 1.0f), OV_RENPY_STATUS_INVALID);
  // There is no threshold: a half-pressed value is refused rather than rounded to up or down.
  EXPECT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_BUTTON, 2, 0, 0.5f), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_BUTTON, 3, 0, 1.0f), OV_RENPY_STATUS_WRONG_STATE);
  ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_DETACH, 2), 0);
  EXPECT_EQ(SDL_NumJoysticks(), 0);
}

// The engine quits SDL and starts it again during a session (a display restart): the slots' handles
// are SDL's freed memory then. Every operation on a known id works on a device SDL has now.
TEST_F(Sdl2Controllers, ControllersOutliveAnSdlRestart) {
  // Each row is one operation tried as the first contact with the controller after a restart. The
  // attach row matters because a repeated attach normally changes nothing, but here it has to
  // notice that the device is gone.
  struct Row {
    const char *name;
    uint32_t type;
    int32_t control;
    float value;
    int joysticks;  // devices SDL has afterwards
  } rows[] = {
      {"attach again", OV_RENPY_EXT_CONTROLLER_ATTACH, 0, 0.0f, 1},
      {"button", OV_RENPY_EXT_CONTROLLER_BUTTON, 0, 1.0f, 1},
      {"axis", OV_RENPY_EXT_CONTROLLER_AXIS, 4, 1.0f, 1},
      {"detach", OV_RENPY_EXT_CONTROLLER_DETACH, 0, 0.0f, 0},
      {"reset", OV_RENPY_EXT_RESET_INPUT, 0, 0.0f, 0},
  };
  start();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 7), 0);
    // Button 1 is held across the restart, so that the later check for a neutral controller has a
    // state that could wrongly survive.
    ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_BUTTON, 7, 1, 1.0f), 0);
    restart_sdl();
    EXPECT_EQ(send_extended(row.type, 7, row.control, row.value), 0);
    EXPECT_EQ(SDL_NumJoysticks(), row.joysticks);
    // After the detach and reset rows no device is left, so there is nothing to read.
    if (row.joysticks == 1) {
      // Looked up only after the restart, since a pointer taken before it would refer to memory
      // SDL has freed.
      SDL_Joystick *joystick = only_joystick();
      ASSERT_NE(joystick, nullptr);
      EXPECT_EQ(SDL_JoystickGetButton(joystick, 1), 0) << "a reopened controller starts neutral";
      ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_BUTTON, 7, 2, 1.0f), 0);
      EXPECT_EQ(SDL_JoystickGetButton(joystick, 2), 1) << "input reaches the device SDL has now";
      ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_DETACH, 7), 0);
      EXPECT_EQ(SDL_NumJoysticks(), 0);
    }
    // Checked for every row, including detach and reset: the id must not stay tied to a device of
    // the old SDL session.
    ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 7), 0) << "the id attaches afresh";
    EXPECT_EQ(SDL_NumJoysticks(), 1);
    // SDL keeps running from row to row, so each row has to leave without a controller for the
    // counts of the next one to hold.
    ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_DETACH, 7), 0);
  }
}

}  // namespace
}  // namespace sdl2_test

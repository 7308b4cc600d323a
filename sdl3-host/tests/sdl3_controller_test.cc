// Virtual game controllers: attach, buttons, sticks and triggers, detach, and SDL's failures.
#include "sdl3_host_fixture.h"

namespace sdl3_test {
namespace {

using Calls = std::vector<std::string>;
// The host's own device id. It differs from SDL's instance id, which is 1 for the first joystick,
// so mixing up the two would show in the expected calls.
constexpr int kDevice = 7;

class Controllers : public Sdl3HostTest {
 protected:
  // Clears the log last, so a test sees only the calls it causes itself. A failed assertion in
  // here ends this helper but not the test that called it.
  void attach() {
    start();
    ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, kDevice), 0);
    clearCalls();
  }
};

TEST_F(Controllers, AttachMakesAGamepadWithTriggersAtRest) {
  start();
  ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, kDevice), 0);
  // The names are prefixes, so "SetJoystickVirtual" catches both the axis and the button calls.
  // The masks follow from the counts: 15 buttons give 0x7fff and 6 axes give 0x3f. Axes 4 and 5
  // are the triggers, and they are sent to -32768 because zero would mean half pressed.
  EXPECT_EQ(calls({"InitSubSystem", "AttachVirtualJoystick", "OpenJoystick", "SetJoystickVirtual", "UpdateJoysticks"}),
            (Calls{"InitSubSystem 0x2000",
                   "AttachVirtualJoystick version=136,type=1,axes=6,buttons=15,button_mask=0x7fff,axis_mask=0x3f,"
                   "name=Orvale Controller",
                   "OpenJoystick 1", "SetJoystickVirtualAxis 1,4,-32768", "SetJoystickVirtualAxis 1,5,-32768",
                   "UpdateJoysticks"}));
  int16_t axes[6];
  ASSERT_EQ(ov_sdl3_joystick_state(1, nullptr, axes), 1);
  EXPECT_EQ(axes[4], -32768);
  EXPECT_EQ(axes[5], -32768);

  // Attaching a known device again succeeds without a new joystick. Id 0 is never a valid device.
  clearCalls();
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, kDevice), 0) << "a known device";
  EXPECT_TRUE(calls({"AttachVirtualJoystick", "InitSubSystem"}).empty());
  EXPECT_EQ(ov_sdl3_joystick_count(), 1);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 0), OV_RENPY_STATUS_INVALID);
}

TEST_F(Controllers, EightSlotsThenTheNinthIsRefused) {
  start();
  for (int device = 1; device <= 8; ++device) ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, device), 0);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 9), OV_RENPY_STATUS_INPUT_REFUSED);
  EXPECT_EQ(ov_sdl3_joystick_count(), 8);
  // Frees a slot in the middle, so the ninth device fits only if the gap is found and reused.
  ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_DETACH, 3), 0);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 9), 0) << "a freed slot is used again";
}

struct AttachFailure {
  const char *name;
  const char *failing;
  Calls cleanup;  // what the failure leaves behind in SDL
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(AttachFailure)

class AttachFailures : public Controllers, public ::testing::WithParamInterface<AttachFailure> {};

// Fails one SDL step of the attach at a time. Only a failed open has a device to take back, hence
// its single detach of instance 1; the earlier steps fail before one exists. In each case the slot
// is given up too, so a later button finds no controller.
TEST_P(AttachFailures, AnswerFailureAndLeaveNoDevice) {
  start();
  ov_sdl3_fail_next(GetParam().failing, 1);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, kDevice), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(calls({"DetachVirtualJoystick"}), GetParam().cleanup);
  EXPECT_EQ(ov_sdl3_joystick_count(), 0);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kDevice, 0, 1.0f), OV_RENPY_STATUS_WRONG_STATE) << "no slot";
}

INSTANTIATE_TEST_SUITE_P(Steps, AttachFailures,
                         ::testing::Values(AttachFailure{"GamepadInit", "InitSubSystem", {}},
                                           AttachFailure{"Attach", "AttachVirtualJoystick", {}},
                                           AttachFailure{"Open", "OpenJoystick", {"DetachVirtualJoystick 1"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// The sent value matters only when the status is 0; refused rows leave it at zero.
struct AxisCase {
  const char *name;
  int32_t control;
  float value;
  int status;
  int16_t sent;
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(AxisCase)

class AxisMapping : public Controllers, public ::testing::WithParamInterface<AxisCase> {};

// The rows fit v * 32767 for a positive stick, v * 32768 for a negative one and v * 65535 - 32768
// for a trigger. Ties round to even: a stick at 0.5 gives 16383.5, sent as 16384, and a trigger at
// 0.5 gives -0.5, sent as 0, where rounding away from zero would give -1.
TEST_P(AxisMapping, SticksAndTriggersScaleToSdlsRange) {
  const AxisCase &c = GetParam();
  attach();
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_AXIS, kDevice, c.control, c.value), c.status);
  if (c.status == 0) {
    EXPECT_EQ(calls({"SetJoystickVirtualAxis"}),
              (Calls{"SetJoystickVirtualAxis 1," + std::to_string(c.control) + "," + std::to_string(c.sent)}));
    int16_t axes[6];
    // SDL applies a virtual axis value only when joysticks are updated. The test does not update
    // them itself, so reading the value back shows that the handler did.
    ASSERT_EQ(ov_sdl3_joystick_state(1, nullptr, axes), 1);
    EXPECT_EQ(axes[c.control], c.sent) << "updated";
  } else {
    EXPECT_TRUE(calls({"SetJoystickVirtualAxis"}).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AxisMapping,
    ::testing::Values(AxisCase{"StickFull", 0, 1.0f, 0, 32767}, AxisCase{"StickFullNegative", 0, -1.0f, 0, -32768},
                      AxisCase{"StickHalfRoundsToEven", 1, 0.5f, 0, 16384},
                      AxisCase{"StickNegativeHalf", 3, -0.5f, 0, -16384}, AxisCase{"StickZero", 2, 0.0f, 0, 0},
                      AxisCase{"TriggerRest", 4, 0.0f, 0, -32768}, AxisCase{"TriggerFull", 5, 1.0f, 0, 32767},
                      AxisCase{"TriggerHalf", 4, 0.5f, 0, 0}, AxisCase{"TriggerBelowZero", 4, -0.1f, 1, 0},
                      AxisCase{"StickOverOne", 0, 1.01f, 1, 0}, AxisCase{"AxisSix", 6, 0.0f, 1, 0},
                      AxisCase{"AxisNegative", -1, 0.0f, 1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Buttons run from 0 to 14, and a value between released and pressed is refused, not rounded.
TEST_F(Controllers, ButtonsTakeExactlyZeroOrOne) {
  attach();
  ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kDevice, 14, 1.0f), 0);
  uint32_t buttons = 0;
  ASSERT_EQ(ov_sdl3_joystick_state(1, &buttons, nullptr), 1);
  EXPECT_EQ(buttons, 1u << 14);
  ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kDevice, 14, 0.0f), 0);
  ASSERT_EQ(ov_sdl3_joystick_state(1, &buttons, nullptr), 1);
  EXPECT_EQ(buttons, 0u);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kDevice, 0, 0.5f), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kDevice, 15, 1.0f), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, 8, 0, 1.0f), OV_RENPY_STATUS_WRONG_STATE) << "unknown device";
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, 0, 0, 1.0f), OV_RENPY_STATUS_WRONG_STATE) << "device 0";
  ov_sdl3_fail_next("SetJoystickVirtualButton", 1);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kDevice, 0, 1.0f), OV_RENPY_STATUS_FAILURE);
  // This answers failure and not wrong state, which also shows that the failed button call before
  // it did not cost the controller its slot.
  ov_sdl3_fail_next("SetJoystickVirtualAxis", 1);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_AXIS, kDevice, 0, 1.0f), OV_RENPY_STATUS_FAILURE);
}

TEST_F(Controllers, DetachReleasesEverythingThenFreesTheSlot) {
  attach();
  ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kDevice, 3, 1.0f), 0);
  ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_AXIS, kDevice, 0, 1.0f), 0);
  // Takes away the events of the attach and the presses, so that only those caused by the detach
  // remain for the check at the end.
  OVRenPySDL3_PollEvent(nullptr);
  takeEvents();
  clearCalls();
  ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_DETACH, kDevice), 0);
  const Calls detach = calls({"SetJoystickVirtual", "UpdateJoysticks", "CloseJoystick", "DetachVirtualJoystick"});
  // 15 buttons, 6 axes, then the update, the close and the detach make 24 calls. Buttons are at
  // indices 0 to 14 and axes at 15 to 20, so the triggers, axes 4 and 5, are at 19 and 20 and go
  // to -32768 instead of 0.
  ASSERT_EQ(detach.size(), 15u + 6u + 3u);
  EXPECT_EQ(detach[0], "SetJoystickVirtualButton 1,0,0");
  EXPECT_EQ(detach[15], "SetJoystickVirtualAxis 1,0,0");
  EXPECT_EQ(detach[19], "SetJoystickVirtualAxis 1,4,-32768");
  EXPECT_EQ(detach[20], "SetJoystickVirtualAxis 1,5,-32768");
  // The update must come before the close: until then the released values are only pending, and
  // the engine would never see the button go up.
  EXPECT_EQ((Calls{detach.end() - 3, detach.end()}),
            (Calls{"UpdateJoysticks", "CloseJoystick 1", "DetachVirtualJoystick 1"}));
  // The engine saw the release before the device went.
  std::vector<uint32_t> types;
  for (const SDL_Event &event : takeEvents()) types.push_back(event.type);
  // Of the 21 controls reset, only axis 0 and button 3 had moved, and SDL reports changes only.
  EXPECT_EQ(types, (std::vector<uint32_t>{SDL_EVENT_JOYSTICK_AXIS_MOTION, SDL_EVENT_JOYSTICK_BUTTON_UP,
                                          SDL_EVENT_JOYSTICK_REMOVED}));
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_DETACH, kDevice), 0) << "unknown now: nothing to do";
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kDevice, 0, 1.0f), OV_RENPY_STATUS_WRONG_STATE);
}

TEST_F(Controllers, ResetClosesAndDetachesEveryController) {
  attach();
  ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 8), 0);
  clearCalls();
  ASSERT_EQ(extended(OV_RENPY_EXT_RESET_INPUT), 0);
  EXPECT_EQ(calls({"CloseJoystick", "DetachVirtualJoystick"}),
            (Calls{"CloseJoystick 1", "DetachVirtualJoystick 1", "CloseJoystick 2", "DetachVirtualJoystick 2"}));
  EXPECT_EQ(ov_sdl3_joystick_count(), 0);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, kDevice), 0) << "slots are free again";
}

// Once SDL's joysticks are gone the slots are just forgotten: no call on handles SDL freed.
TEST_F(Controllers, ResetAfterTheJoystickSubsystemQuitForgetsTheSlots) {
  attach();
  // The attach took the one reference to the gamepad subsystem, so this single quit brings it
  // down, and the joysticks with it.
  OVRenPySDL3_QuitSubSystem(SDL_INIT_GAMEPAD);
  clearCalls();
  ops->reset_input();
  EXPECT_TRUE(calls({"CloseJoystick", "DetachVirtualJoystick"}).empty());
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, kDevice), 0);
  EXPECT_EQ(calls({"InitSubSystem"}), (Calls{"InitSubSystem 0x2000"}));
}

// The engine may quit SDL and start it again within a session: the slot's handle is then SDL's freed
// memory. The host still holds the controller, so its next use gets a new device; a reset or a
// detach forgets the old one without touching it.
TEST_F(Controllers, ASlotOutlivesAnSdlRestart) {
  // A full quit destroys the window too, so a new one is made. The flags choose whether the
  // gamepad subsystem is already running again when the host next uses its slot.
  auto restartSdl = [this](SDL_InitFlags flags) {
    OVRenPySDL3_Quit();
    ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_VIDEO | flags));
    window = OVRenPySDL3_CreateWindow("again", 1080, 2400, 0);
  };
  attach();
  restartSdl(0);
  clearCalls();
  // One button call does the whole reopening: subsystem, device, open, then the button itself.
  ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kDevice, 1, 1.0f), 0);
  EXPECT_EQ(calls({"InitSubSystem", "AttachVirtualJoystick", "OpenJoystick", "SetJoystickVirtualButton"}).size(), 4u);
  uint32_t buttons = 0;
  ASSERT_EQ(ov_sdl3_joystick_state(2, &buttons, nullptr), 1) << "a new device, instance 2";
  EXPECT_EQ(buttons, 1u << 1);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, kDevice), 0) << "known and live";
  EXPECT_EQ(ov_sdl3_joystick_count(), 1);

  // Here the gamepad subsystem is up again, yet the slot's handle belongs to the earlier run.
  // Checking only that the subsystem is running would therefore take a dead handle for a live one.
  restartSdl(SDL_INIT_GAMEPAD);
  clearCalls();
  ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_DETACH, kDevice), 0);
  EXPECT_TRUE(calls({"CloseJoystick", "DetachVirtualJoystick", "SetJoystickVirtual"}).empty())
      << "the old handle is dead";
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_BUTTON, kDevice, 1, 1.0f), OV_RENPY_STATUS_WRONG_STATE);

  ASSERT_EQ(extended(OV_RENPY_EXT_CONTROLLER_ATTACH, kDevice), 0);
  restartSdl(0);
  // Only one attach is made to fail. The first use reports the failure and gives up the slot, so
  // the second answers wrong state without trying again, although SDL would now succeed.
  ov_sdl3_fail_next("AttachVirtualJoystick", 1);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_AXIS, kDevice, 0, 1.0f), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(extended(OV_RENPY_EXT_CONTROLLER_AXIS, kDevice, 0, 1.0f), OV_RENPY_STATUS_WRONG_STATE)
      << "a slot that could not reopen is freed";
  clearCalls();
  ops->reset_input();
  EXPECT_TRUE(calls({"CloseJoystick"}).empty());
}

}  // namespace
}  // namespace sdl3_test

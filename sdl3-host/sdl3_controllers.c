/* Virtual game controllers: one SDL virtual joystick per host device, in 8 slots. */
#include <math.h>
#include <string.h>

#include "ov_renpy/runtime_codes.h"
#include "sdl3_host_state.h"

#define STICK_AXES 4

static Sdl3ControllerSlot *slot_of(int32_t device) {
  if (device == 0) return NULL;
  for (int i = 0; i < SDL3_HOST_CONTROLLER_SLOTS; ++i)
    if (sdl3_state.controllers[i].host_id == (uint32_t)device) return &sdl3_state.controllers[i];
  return NULL;
}

static Sdl3ControllerSlot *free_slot(void) {
  for (int i = 0; i < SDL3_HOST_CONTROLLER_SLOTS; ++i)
    if (sdl3_state.controllers[i].host_id == 0) return &sdl3_state.controllers[i];
  return NULL;
}

static SDL_JoystickID attach_virtual_controller(void) {
  SDL_VirtualJoystickDesc desc;
  memset(&desc, 0, sizeof desc);
  desc.version = sizeof desc;
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  desc.naxes = SDL3_HOST_CONTROLLER_AXES;
  desc.nbuttons = SDL3_HOST_CONTROLLER_BUTTONS;
  desc.button_mask = 0x7FFF;
  desc.axis_mask = 0x3F;
  desc.name = "Orvale Controller";
  return OVRenPySDL3_AttachVirtualJoystick(&desc);
}

/* Whether the slot's handle is one SDL still has open: after the engine quits SDL and starts it
 * again, SDL has freed it, and instance ids are not reused. */
static bool slot_live(const Sdl3ControllerSlot *slot) {
  return OVRenPySDL3_WasInit(SDL_INIT_JOYSTICK) != 0 &&
         OVRenPySDL3_GetJoystickFromID(slot->instance_id) == slot->joystick;
}

/* A new virtual controller in the slot, opened, triggers at rest; the slot is left as it was on
 * failure. */
static int open_slot(Sdl3ControllerSlot *slot, int32_t device) {
  if (OVRenPySDL3_WasInit(SDL_INIT_GAMEPAD) == 0 && !OVRenPySDL3_InitSubSystem(SDL_INIT_GAMEPAD))
    return OV_RENPY_STATUS_FAILURE;
  const SDL_JoystickID id = attach_virtual_controller();
  if (id == 0) return OV_RENPY_STATUS_FAILURE;
  SDL_Joystick *joystick = OVRenPySDL3_OpenJoystick(id);
  if (joystick == NULL) {
    (void)OVRenPySDL3_DetachVirtualJoystick(id);
    return OV_RENPY_STATUS_FAILURE;
  }
  slot->host_id = (uint32_t)device;
  slot->instance_id = id;
  slot->joystick = joystick;
  (void)OVRenPySDL3_SetJoystickVirtualAxis(joystick, 4, SDL3_HOST_TRIGGER_REST);
  (void)OVRenPySDL3_SetJoystickVirtualAxis(joystick, 5, SDL3_HOST_TRIGGER_REST);
  OVRenPySDL3_UpdateJoysticks();
  return OV_RENPY_STATUS_OK;
}

/* The device's slot with a handle SDL still has open: one whose device went with an SDL restart
 * gets a new one (the host still holds the controller). Null when there is no slot, or when
 * reopening failed, which frees the slot; *status says which. */
static Sdl3ControllerSlot *live_slot_of(int32_t device, int *status) {
  Sdl3ControllerSlot *slot = slot_of(device);
  *status = slot != NULL ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_WRONG_STATE;
  if (slot == NULL || slot_live(slot)) return slot;
  memset(slot, 0, sizeof *slot);
  *status = open_slot(slot, device);
  return *status == OV_RENPY_STATUS_OK ? slot : NULL;
}

int sdl3_attach_controller(int32_t device) {
  if (device == 0) return OV_RENPY_STATUS_INVALID;
  if (slot_of(device) != NULL) {
    int status;
    (void)live_slot_of(device, &status); /* a known device: 0, or 6 when its reopening failed */
    return status;
  }
  Sdl3ControllerSlot *slot = free_slot();
  if (slot == NULL) return OV_RENPY_STATUS_INPUT_REFUSED;
  return open_slot(slot, device);
}

/* Only a handle SDL still has open is touched; one freed by an SDL restart is just forgotten. */
static void close_slot(Sdl3ControllerSlot *slot) {
  if (slot_live(slot)) {
    OVRenPySDL3_CloseJoystick(slot->joystick);
    (void)OVRenPySDL3_DetachVirtualJoystick(slot->instance_id);
  }
  memset(slot, 0, sizeof *slot);
}

int sdl3_detach_controller(int32_t device) {
  Sdl3ControllerSlot *slot = slot_of(device);
  if (slot == NULL) return OV_RENPY_STATUS_OK;
  if (!slot_live(slot)) {
    close_slot(slot);
    return OV_RENPY_STATUS_OK;
  }
  for (int button = 0; button < SDL3_HOST_CONTROLLER_BUTTONS; ++button)
    (void)OVRenPySDL3_SetJoystickVirtualButton(slot->joystick, button, false);
  for (int axis = 0; axis < SDL3_HOST_CONTROLLER_AXES; ++axis)
    (void)OVRenPySDL3_SetJoystickVirtualAxis(slot->joystick, axis, axis < STICK_AXES ? 0 : SDL3_HOST_TRIGGER_REST);
  OVRenPySDL3_UpdateJoysticks();
  close_slot(slot);
  return OV_RENPY_STATUS_OK;
}

int sdl3_set_controller_button(int32_t device, int32_t control, float value) {
  if (slot_of(device) == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  if (control < 0 || control >= SDL3_HOST_CONTROLLER_BUTTONS || (value != 0.0f && value != 1.0f))
    return OV_RENPY_STATUS_INVALID;
  int status;
  Sdl3ControllerSlot *slot = live_slot_of(device, &status);
  if (slot == NULL) return status;
  const bool set = OVRenPySDL3_SetJoystickVirtualButton(slot->joystick, control, value == 1.0f);
  OVRenPySDL3_UpdateJoysticks();
  return set ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_FAILURE;
}

/* Sticks take -1..1, triggers 0..1 (moved onto -1..1); SDL's scale is 32767 up, 32768 down,
 * rounded to nearest with ties to even. */
int sdl3_set_controller_axis(int32_t device, int32_t control, float value) {
  if (slot_of(device) == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  if (control < 0 || control >= SDL3_HOST_CONTROLLER_AXES) return OV_RENPY_STATUS_INVALID;
  double v = value;
  if (control < STICK_AXES) {
    if (v < -1.0 || v > 1.0) return OV_RENPY_STATUS_INVALID;
  } else {
    if (v < 0.0 || v > 1.0) return OV_RENPY_STATUS_INVALID;
    v = 2.0 * v - 1.0;
  }
  int status;
  Sdl3ControllerSlot *slot = live_slot_of(device, &status);
  if (slot == NULL) return status;
  const int16_t axis = (int16_t)nearbyint(v >= 0.0 ? v * 32767.0 : v * 32768.0);
  const bool set = OVRenPySDL3_SetJoystickVirtualAxis(slot->joystick, control, axis);
  OVRenPySDL3_UpdateJoysticks();
  return set ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_FAILURE;
}

void sdl3_release_controllers(void) {
  for (int i = 0; i < SDL3_HOST_CONTROLLER_SLOTS; ++i)
    if (sdl3_state.controllers[i].host_id != 0) close_slot(&sdl3_state.controllers[i]);
}

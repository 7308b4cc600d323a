/* Up to eight virtual game controllers, each an SDL virtual joystick with a game controller
 * mapping, keyed by the host's controller id. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ov_renpy/runtime_codes.h"
#include "sdl2_backend_state.h"

#define MAPPING_CAPACITY 768
#define TRIGGER_FIRST 4

static const char mapping_format[] =
    "%s,Orvale Controller,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
    "leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,leftx:a0,lefty:a1,"
    "rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";

static Sdl2ControllerSlot *slot_of(int32_t host_id) {
  if (host_id == 0) return NULL;
  for (int i = 0; i < SDL2_CONTROLLER_SLOTS; ++i)
    if (sdl2_state.controllers[i].host_id == (uint32_t)host_id) return &sdl2_state.controllers[i];
  return NULL;
}

static Sdl2ControllerSlot *free_slot(void) {
  for (int i = 0; i < SDL2_CONTROLLER_SLOTS; ++i)
    if (sdl2_state.controllers[i].host_id == 0) return &sdl2_state.controllers[i];
  return NULL;
}

/* Whether the slot's handle is still one SDL has open: after the engine quits SDL and starts it
 * again, SDL has freed it, and instance ids are never reused. */
static bool slot_live(const Sdl2ControllerSlot *slot) {
  return SDL_WasInit(SDL_INIT_JOYSTICK) != 0 && SDL_JoystickFromInstanceID(slot->instance_id) == slot->joystick;
}

static void set_neutral(SDL_Joystick *joystick) {
  for (int b = 0; b < SDL2_CONTROLLER_BUTTONS; ++b) SDL_JoystickSetVirtualButton(joystick, b, SDL_RELEASED);
  for (int a = 0; a < SDL2_CONTROLLER_AXES; ++a)
    SDL_JoystickSetVirtualAxis(joystick, a, a < TRIGGER_FIRST ? 0 : SDL_JOYSTICK_AXIS_MIN);
  SDL_JoystickUpdate();
}

static void detach_device_with_instance(SDL_JoystickID instance_id) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == instance_id) {
      SDL_JoystickDetachVirtual(i);
      return;
    }
  }
}

/* Gives the new virtual device at index its mapping and opens it; null when any step fails. */
static SDL_Joystick *open_as_controller(int index) {
  char guid[33];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
  char mapping[MAPPING_CAPACITY];
  int written = snprintf(mapping, sizeof mapping, mapping_format, guid);
  if (written < 0 || (size_t)written >= sizeof mapping) return NULL;
  if (SDL_GameControllerAddMapping(mapping) < 0) return NULL;
  if (!SDL_IsGameController(index)) return NULL;
  return SDL_JoystickOpen(index);
}

/* A new virtual controller for the slot, opened and neutral; the slot is left as it was on failure. */
static int open_slot(Sdl2ControllerSlot *slot, int32_t host_id) {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    return OV_RENPY_STATUS_FAILURE;
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL2_CONTROLLER_AXES,
                                        SDL2_CONTROLLER_BUTTONS, 0);
  if (index < 0) return OV_RENPY_STATUS_FAILURE;
  SDL_Joystick *joystick = open_as_controller(index);
  if (joystick == NULL) {
    SDL_JoystickDetachVirtual(index);
    return OV_RENPY_STATUS_FAILURE;
  }
  slot->host_id = (uint32_t)host_id;
  slot->joystick = joystick;
  slot->instance_id = SDL_JoystickInstanceID(joystick);
  set_neutral(joystick);
  return OV_RENPY_STATUS_OK;
}

/* The slot of a known id with a handle SDL still has open: a slot whose device went with an SDL
 * restart gets a new one (the host still holds the controller); null when there is no slot, or
 * when reopening failed, which frees the slot. *status says why. */
static Sdl2ControllerSlot *live_slot_of(int32_t host_id, int *status) {
  Sdl2ControllerSlot *slot = slot_of(host_id);
  *status = OV_RENPY_STATUS_OK;
  if (slot == NULL || slot_live(slot)) return slot;
  memset(slot, 0, sizeof *slot);
  *status = open_slot(slot, host_id);
  return *status == OV_RENPY_STATUS_OK ? slot : NULL;
}

int sdl2_attach_controller(int32_t host_id) {
  if (host_id == 0) return OV_RENPY_STATUS_INVALID;
  int status;
  if (live_slot_of(host_id, &status) != NULL || status != OV_RENPY_STATUS_OK) return status;
  Sdl2ControllerSlot *slot = free_slot();
  if (slot == NULL) return OV_RENPY_STATUS_INPUT_REFUSED;
  return open_slot(slot, host_id);
}

/* Only a handle SDL still has open is touched; one freed by an SDL restart is just forgotten. */
static void release_slot(Sdl2ControllerSlot *slot) {
  if (slot_live(slot)) {
    set_neutral(slot->joystick);
    SDL_JoystickClose(slot->joystick);
    detach_device_with_instance(slot->instance_id);
  }
  memset(slot, 0, sizeof *slot);
}

int sdl2_detach_controller(int32_t host_id) {
  Sdl2ControllerSlot *slot = slot_of(host_id);
  if (slot != NULL) release_slot(slot);
  return OV_RENPY_STATUS_OK;
}

void sdl2_release_controllers(void) {
  for (int i = 0; i < SDL2_CONTROLLER_SLOTS; ++i)
    if (sdl2_state.controllers[i].host_id != 0) release_slot(&sdl2_state.controllers[i]);
}

static int updated(int sdl_result) {
  if (sdl_result < 0) return OV_RENPY_STATUS_FAILURE;
  SDL_JoystickUpdate();
  return OV_RENPY_STATUS_OK;
}

int sdl2_set_controller_button(int32_t host_id, int32_t button, float value) {
  if (slot_of(host_id) == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  if (button < 0 || button >= SDL2_CONTROLLER_BUTTONS) return OV_RENPY_STATUS_INVALID;
  if (value != 0.0f && value != 1.0f) return OV_RENPY_STATUS_INVALID;
  int status;
  Sdl2ControllerSlot *slot = live_slot_of(host_id, &status);
  if (slot == NULL) return status;
  return updated(SDL_JoystickSetVirtualButton(slot->joystick, button, value == 1.0f ? SDL_PRESSED : SDL_RELEASED));
}

/* -1..1 onto SDL's axis range, rounded to nearest with ties to even. */
static Sint16 axis_value(float v) {
  float scaled = v >= 0.0f ? v * (float)SDL_JOYSTICK_AXIS_MAX : v * -(float)SDL_JOYSTICK_AXIS_MIN;
  return (Sint16)nearbyintf(scaled);
}

int sdl2_set_controller_axis(int32_t host_id, int32_t axis, float value) {
  if (slot_of(host_id) == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  if (axis < 0 || axis >= SDL2_CONTROLLER_AXES) return OV_RENPY_STATUS_INVALID;
  bool trigger = axis >= TRIGGER_FIRST;
  if (value > 1.0f || value < (trigger ? 0.0f : -1.0f)) return OV_RENPY_STATUS_INVALID;
  int status;
  Sdl2ControllerSlot *slot = live_slot_of(host_id, &status);
  if (slot == NULL) return status;
  /* Triggers rest at the bottom of the axis range. */
  float v = trigger ? 2.0f * value - 1.0f : value;
  return updated(SDL_JoystickSetVirtualAxis(slot->joystick, axis, axis_value(v)));
}

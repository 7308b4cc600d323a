/* The SDL 3 host shim's process-wide state: the copy of the host bridge and the SDL 3 backend
 * state, and the helpers its parts share.
 *
 * Owned by the engine's main thread: every handler and operation that changes the backend state
 * runs there (the runtime and the bridge call them there; bind, unbind, begin_main_loop and the
 * viewport report check it), so the state has no lock. The bridge copy is published once per bind
 * through an atomic pointer and read from any thread; the session generation is atomic because
 * request_stop reads it on the caller's thread. */
#ifndef OV_SDL3_HOST_STATE_H
#define OV_SDL3_HOST_STATE_H

#include <stdatomic.h>
#include <stdbool.h>
#include <stdint.h>

#include "ov_platform/sdl3.h"
#include "ov_renpy/host_bridge.h"
#include "ov_renpy/runtime_records.h"

#define SDL3_HOST_SCANCODE_LIMIT 512
#define SDL3_HOST_CONTROLLER_SLOTS 8
#define SDL3_HOST_CONTROLLER_BUTTONS 15
#define SDL3_HOST_CONTROLLER_AXES 6
#define SDL3_HOST_TRIGGER_REST (-32768)

typedef struct Sdl3ControllerSlot {
  uint32_t host_id; /* 0: free */
  SDL_JoystickID instance_id;
  SDL_Joystick *joystick;
} Sdl3ControllerSlot;

/* Zeroed as a whole by the backend's unbind. */
typedef struct Sdl3BackendState {
  void *bound_host;
  bool main_loop_active;
  bool audio_policy_configured;
  bool audio_interrupted;
  uint64_t last_interruption_sequence;
  uint8_t held_keys[SDL3_HOST_SCANCODE_LIMIT]; /* 1..511: down by injection */
  uint32_t held_mouse_buttons;                 /* bit n-1: mouse button n, from extended input */
  bool touch_down;                             /* the primary pointer is down */
  Sdl3ControllerSlot controllers[SDL3_HOST_CONTROLLER_SLOTS];
} Sdl3BackendState;

extern Sdl3BackendState sdl3_state;

/* The bridge copy of the last successful bind, or null before any. */
const OVRenPyAndroidHostBridgeV1 *sdl3_bridge(void);
/* Publishes a copy of the bridge table for the shim's own use; false when it cannot (the old copy stays). */
bool sdl3_copy_bridge(const OVRenPyAndroidHostBridgeV1 *bridge);
/* The copied bridge's answer; 0 without a copy or without the slot. */
bool sdl3_on_main_thread(void);

/* Counts the sessions begun, so that a stop asked for on another thread reaches only the session
 * it was meant for. Not part of the zeroed state. */
extern _Atomic uint64_t sdl3_session_generation;

/* The window with keyboard focus, else the one with mouse focus, else null. */
SDL_Window *sdl3_focus_window(void);
bool sdl3_events_ready(void);
/* A zeroed 128-byte event of the type, pushed only while SDL's events are up. */
void sdl3_push_typed_event(uint32_t type);
/* The host's millisecond time as the nanoseconds every injection takes. */
static inline uint64_t sdl3_time_ns(uint64_t time_ms) { return time_ms * 1000000u; }

/* Engine thread: keeps the watch that turns a wake into an SDL user event registered with SDL's
 * events; every engine-thread entry of the host calls it. */
void sdl3_arm_wake(void);

/* Releases every held key, button, touch and controller (main loop active only). */
void sdl3_reset_input(void);

/* Handlers of the backend's parts. */
int sdl3_send_input(const OVRenPyInputEventV1 *event);
int sdl3_send_text(const char *utf8, uint32_t length);
int sdl3_send_extended_input(const OVRenPyExtendedInputEventV1 *event);
int sdl3_forward_lifecycle(uint32_t type, const OVRenPyLifecycleDetailsV1 *details);
/* Controllers (sdl3_controllers.c). */
int sdl3_attach_controller(int32_t device);
int sdl3_detach_controller(int32_t device);
int sdl3_set_controller_button(int32_t device, int32_t control, float value);
int sdl3_set_controller_axis(int32_t device, int32_t control, float value);
void sdl3_release_controllers(void);

#endif

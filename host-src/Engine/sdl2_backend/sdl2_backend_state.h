/* The SDL 2 backend's process-wide state and the helpers its parts share.
 *
 * Owned by the engine's main thread, which runs every handler and pushes every event; no mutex.
 * The exceptions are atomic: the event watch, which SDL calls on whichever thread pushes or pumps
 * an event, reads pushing and clears the virtual pointer and the virtual button mask; the audio
 * policy may be read from any thread. The state survives sessions; it is zero at load. */
#ifndef OV_SDL2_BACKEND_STATE_H
#define OV_SDL2_BACKEND_STATE_H

#include <SDL.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdint.h>

#include "ov_renpy/runtime_records.h"

#define SDL2_SCANCODE_LIMIT 512
#define SDL2_CONTROLLER_SLOTS 8
#define SDL2_CONTROLLER_BUTTONS 15
#define SDL2_CONTROLLER_AXES 6

typedef struct Sdl2ControllerSlot {
  uint32_t host_id; /* 0: free */
  SDL_Joystick *joystick;
  SDL_JoystickID instance_id;
} Sdl2ControllerSlot;

typedef struct Sdl2BackendState {
  void *host_view;
  bool main_loop_active;
  OVRenPyHostGeometryV1 geometry; /* validated, kept, not otherwise used */
  bool geometry_valid;
  _Atomic uint32_t audio_policy; /* 0 unset, 1 mute with silent mode, 2 otherwise */
  bool audio_interrupted;
  uint64_t interruption_sequence;
  uint32_t host_paused_audio; /* bit id-1: audio device id (1 to 16) paused by an interruption or a restart */
  /* The pointer as the backend last pushed it; a real pointer event clears it (event watch). */
  atomic_bool virtual_pointer_active;
  int32_t virtual_x, virtual_y;
  _Atomic uint32_t virtual_buttons; /* bit b-1: button b pushed down */
  uint8_t keys_down[SDL2_SCANCODE_LIMIT]; /* keys the backend pushed down */
  bool host_cursor_shown;
  bool touch_down; /* a host touch holds button 1; cleared by its release and by every reset */
  uint32_t host_mouse_buttons; /* bits 0 to 2: extended mouse buttons 1 to 3 */
  float carry_x, carry_y;      /* sub-pixel remainder of relative motion */
  bool carry_valid;
  int32_t last_relative_x, last_relative_y;
  uint8_t host_keys[SDL2_SCANCODE_LIMIT]; /* keys the host holds */
  Sdl2ControllerSlot controllers[SDL2_CONTROLLER_SLOTS];
  bool event_watch_installed;
  atomic_bool pushing; /* set around the backend's own pointer pushes */
} Sdl2BackendState;

extern Sdl2BackendState sdl2_state;

/* Focus: the mouse focus, else the keyboard focus (null when neither). */
SDL_Window *sdl2_mouse_focus(void);
SDL_Window *sdl2_keyboard_focus(void);
SDL_Window *sdl2_focus_window(void);
/* The window's size, 0 x 0 without a window. */
void sdl2_window_size(SDL_Window *window, int *w, int *h);
Uint32 sdl2_window_id(SDL_Window *window);
bool sdl2_events_ready(void);
/* A zeroed event of the type, stamped now. */
SDL_Event sdl2_new_event(Uint32 type);

/* Pointer (sdl2_pointer_events.c). */
void sdl2_pointer_position(int *x, int *y);
Uint32 sdl2_pointer_buttons(void);
void sdl2_report_cursor(void);
bool sdl2_push_motion(SDL_Window *window, int x, int y);
bool sdl2_push_button(SDL_Window *window, bool pressed, Uint8 button);
void sdl2_forget_virtual_pointer(void);
void sdl2_remove_event_watch(void);
int sdl2_send_pointer(const OVRenPyInputEventV1 *event);

/* Keys (sdl2_key_events.c). */
int sdl2_send_key(int32_t scancode, bool down);
int sdl2_tap_key_22(void);
bool sdl2_push_key(SDL_Scancode scancode, bool down);

/* Text (sdl2_text_events.c): pushes the NUL-terminated text in chunks; true when any went out. */
bool sdl2_push_text(const char *text);

/* Controllers (sdl2_controllers.c). */
int sdl2_attach_controller(int32_t host_id);
int sdl2_detach_controller(int32_t host_id);
int sdl2_set_controller_button(int32_t host_id, int32_t button, float value);
int sdl2_set_controller_axis(int32_t host_id, int32_t axis, float value);
/* Detaches every slot through SDL when its joystick subsystem is up, else just forgets them. */
void sdl2_release_controllers(void);

/* Extended input and the input reset (sdl2_extended_input.c). */
int sdl2_send_extended_input(const OVRenPyExtendedInputEventV1 *event);
void sdl2_reset_input(void);
/* Pushes the release of every mouse button (touch included) and key held in the engine through the
 * backend, and forgets them; controllers stay. */
void sdl2_release_buttons_and_keys(void);

/* Lifecycle and audio (sdl2_lifecycle.c). */
int sdl2_forward_lifecycle(uint32_t type, const OVRenPyLifecycleDetailsV1 *details);
/* Ends an interruption still running when its session is over. */
void sdl2_end_stale_interruption(void);

#endif

/* Our own declarations of the part of the application's SDL 3 build that the SDL 3 host shim and
 * its media backend call, and the few more that the engine's SDL 3 modules of the test catalog
 * set call (windows, the event poll and wait, the video driver, the error text). That build
 * exports every SDL 3 function with the prefix OVRenPySDL3_ under the symbol version SDL3_0.0.0
 * and adds the injection and audio entry points at the end. Types and values follow SDL 3's
 * public interface (3.4); only what is used here is declared. On this machine libSDL3 is the
 * stand-in of platform/sdl3. */
#ifndef OV_PLATFORM_SDL3_H
#define OV_PLATFORM_SDL3_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "ov_renpy/layout_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

/* SDL_VERSIONNUM(3, 4, 14): the build the SDL 3 media backend requires. */
#define OV_SDL3_VERSIONNUM(major, minor, patch) ((major) * 1000000 + (minor) * 1000 + (patch))
#define OV_SDL3_REQUIRED_VERSION OV_SDL3_VERSIONNUM(3, 4, 14)

typedef uint32_t SDL_InitFlags;
#define SDL_INIT_AUDIO 0x00000010u
#define SDL_INIT_VIDEO 0x00000020u
#define SDL_INIT_JOYSTICK 0x00000200u
#define SDL_INIT_GAMEPAD 0x00002000u
#define SDL_INIT_EVENTS 0x00004000u

typedef uint32_t SDL_WindowID;
typedef uint32_t SDL_DisplayID;
typedef uint32_t SDL_JoystickID;
typedef uint32_t SDL_MouseButtonFlags;
typedef uint32_t SDL_Scancode;
typedef uint64_t SDL_WindowFlags;
typedef struct SDL_Window SDL_Window;
typedef struct SDL_Joystick SDL_Joystick;

/* Event types used here. */
enum {
  SDL_EVENT_QUIT = 0x100,
  SDL_EVENT_TERMINATING = 0x101,
  SDL_EVENT_LOW_MEMORY = 0x102,
  SDL_EVENT_KEY_DOWN = 0x300,
  SDL_EVENT_KEY_UP = 0x301,
  SDL_EVENT_TEXT_INPUT = 0x303,
  SDL_EVENT_MOUSE_MOTION = 0x400,
  SDL_EVENT_MOUSE_BUTTON_DOWN = 0x401,
  SDL_EVENT_MOUSE_BUTTON_UP = 0x402,
  SDL_EVENT_MOUSE_WHEEL = 0x403,
  SDL_EVENT_JOYSTICK_AXIS_MOTION = 0x600,
  SDL_EVENT_JOYSTICK_BUTTON_DOWN = 0x603,
  SDL_EVENT_JOYSTICK_BUTTON_UP = 0x604,
  SDL_EVENT_JOYSTICK_ADDED = 0x605,
  SDL_EVENT_JOYSTICK_REMOVED = 0x606,
  SDL_EVENT_POLL_SENTINEL = 0x7F00, /* seen by event watches at each pump, never queued */
  SDL_EVENT_USER = 0x8000
};

typedef struct SDL_CommonEvent {
  uint32_t type;
  uint32_t reserved;
  uint64_t timestamp; /* nanoseconds */
} SDL_CommonEvent;

typedef struct SDL_KeyboardEvent {
  uint32_t type;
  uint32_t reserved;
  uint64_t timestamp;
  SDL_WindowID windowID;
  uint32_t which;
  SDL_Scancode scancode;
  uint32_t key;
  uint16_t mod;
  uint16_t raw;
  bool down;
  bool repeat;
} SDL_KeyboardEvent;

typedef struct SDL_TextInputEvent {
  uint32_t type;
  uint32_t reserved;
  uint64_t timestamp;
  SDL_WindowID windowID;
  const char *text; /* owned by SDL until the next poll on the thread */
} SDL_TextInputEvent;

typedef struct SDL_MouseMotionEvent {
  uint32_t type;
  uint32_t reserved;
  uint64_t timestamp;
  SDL_WindowID windowID;
  uint32_t which;
  SDL_MouseButtonFlags state;
  float x, y, xrel, yrel;
} SDL_MouseMotionEvent;

typedef struct SDL_MouseButtonEvent {
  uint32_t type;
  uint32_t reserved;
  uint64_t timestamp;
  SDL_WindowID windowID;
  uint32_t which;
  uint8_t button;
  bool down;
  uint8_t clicks;
  uint8_t padding;
  float x, y;
} SDL_MouseButtonEvent;

typedef struct SDL_MouseWheelEvent {
  uint32_t type;
  uint32_t reserved;
  uint64_t timestamp;
  SDL_WindowID windowID;
  uint32_t which;
  float x, y;
  uint32_t direction;
  float mouse_x, mouse_y;
  int32_t integer_x, integer_y;
} SDL_MouseWheelEvent;

typedef struct SDL_JoyAxisEvent {
  uint32_t type;
  uint32_t reserved;
  uint64_t timestamp;
  SDL_JoystickID which;
  uint8_t axis;
  uint8_t padding1, padding2, padding3;
  int16_t value;
  uint16_t padding4;
} SDL_JoyAxisEvent;

typedef struct SDL_JoyButtonEvent {
  uint32_t type;
  uint32_t reserved;
  uint64_t timestamp;
  SDL_JoystickID which;
  uint8_t button;
  bool down;
  uint8_t padding1, padding2;
} SDL_JoyButtonEvent;

typedef struct SDL_JoyDeviceEvent {
  uint32_t type;
  uint32_t reserved;
  uint64_t timestamp;
  SDL_JoystickID which;
} SDL_JoyDeviceEvent;

typedef union SDL_Event {
  uint32_t type;
  SDL_CommonEvent common;
  SDL_KeyboardEvent key;
  SDL_TextInputEvent text;
  SDL_MouseMotionEvent motion;
  SDL_MouseButtonEvent button;
  SDL_MouseWheelEvent wheel;
  SDL_JoyAxisEvent jaxis;
  SDL_JoyButtonEvent jbutton;
  SDL_JoyDeviceEvent jdevice;
  uint8_t padding[128];
} SDL_Event;
OV_ASSERT_SIZE(SDL_Event, 128);
OV_ASSERT_OFFSET(SDL_KeyboardEvent, scancode, 24);
OV_ASSERT_OFFSET(SDL_KeyboardEvent, down, 36);
OV_ASSERT_OFFSET(SDL_MouseMotionEvent, x, 28);
OV_ASSERT_OFFSET(SDL_MouseButtonEvent, button, 24);
OV_ASSERT_OFFSET(SDL_MouseButtonEvent, x, 28);
OV_ASSERT_OFFSET(SDL_MouseWheelEvent, x, 24);
OV_ASSERT_OFFSET(SDL_TextInputEvent, text, 24);
OV_ASSERT_OFFSET(SDL_JoyAxisEvent, value, 24);

typedef struct SDL_DisplayMode {
  SDL_DisplayID displayID;
  uint32_t format;
  int w;
  int h;
  float pixel_density;
  float refresh_rate;
  int refresh_rate_numerator;
  int refresh_rate_denominator;
  void *internal;
} SDL_DisplayMode;
OV_ASSERT_SIZE(SDL_DisplayMode, 40);

#define SDL_JOYSTICK_TYPE_GAMEPAD 1

/* SDL 3's virtual joystick description; version holds the size the caller filled. */
typedef struct SDL_VirtualJoystickDesc {
  uint32_t version;
  uint16_t type;
  uint16_t padding;
  uint16_t vendor_id;
  uint16_t product_id;
  uint16_t naxes;
  uint16_t nbuttons;
  uint16_t nballs;
  uint16_t nhats;
  uint16_t ntouchpads;
  uint16_t nsensors;
  uint16_t padding2[2];
  uint32_t button_mask;
  uint32_t axis_mask;
  const char *name;
  const void *touchpads;
  const void *sensors;
  void *userdata;
  void (*Update)(void *userdata);
  void (*SetPlayerIndex)(void *userdata, int player_index);
  bool (*Rumble)(void *userdata, uint16_t low, uint16_t high);
  bool (*RumbleTriggers)(void *userdata, uint16_t left, uint16_t right);
  bool (*SetLED)(void *userdata, uint8_t red, uint8_t green, uint8_t blue);
  bool (*SendEffect)(void *userdata, const void *data, int size);
  bool (*SetSensorsEnabled)(void *userdata, bool enabled);
  void (*Cleanup)(void *userdata);
} SDL_VirtualJoystickDesc;
OV_ASSERT_SIZE(SDL_VirtualJoystickDesc, 136);
OV_ASSERT_OFFSET(SDL_VirtualJoystickDesc, naxes, 12);
OV_ASSERT_OFFSET(SDL_VirtualJoystickDesc, button_mask, 28);
OV_ASSERT_OFFSET(SDL_VirtualJoystickDesc, name, 40);

/* Core: version, subsystems, hints. */
int OVRenPySDL3_GetVersion(void);
bool OVRenPySDL3_InitSubSystem(SDL_InitFlags flags);
void OVRenPySDL3_QuitSubSystem(SDL_InitFlags flags);
SDL_InitFlags OVRenPySDL3_WasInit(SDL_InitFlags flags); /* 0: every initialised subsystem */
void OVRenPySDL3_Quit(void);
bool OVRenPySDL3_SetHint(const char *name, const char *value);
const char *OVRenPySDL3_GetError(void);

/* Events: thread-safe queue, as in SDL. A wait pumps every millisecond (the Android build's video
 * driver has no wake-up); each pump shows the event watches a poll sentinel on the pumping thread.
 * SDL forgets every watch when its events subsystem quits. */
typedef bool (*SDL_EventFilter)(void *userdata, SDL_Event *event);
bool OVRenPySDL3_AddEventWatch(SDL_EventFilter filter, void *userdata);
void OVRenPySDL3_RemoveEventWatch(SDL_EventFilter filter, void *userdata);
bool OVRenPySDL3_PushEvent(SDL_Event *event);
void OVRenPySDL3_PumpEvents(void);
bool OVRenPySDL3_PollEvent(SDL_Event *event);
bool OVRenPySDL3_WaitEventTimeout(SDL_Event *event, int32_t timeout_ms);

/* Video, keyboard and mouse. */
SDL_Window *OVRenPySDL3_CreateWindow(const char *title, int w, int h, SDL_WindowFlags flags);
void OVRenPySDL3_DestroyWindow(SDL_Window *window);
bool OVRenPySDL3_GetWindowSize(SDL_Window *window, int *w, int *h);
const char *OVRenPySDL3_GetCurrentVideoDriver(void);
SDL_DisplayID OVRenPySDL3_GetPrimaryDisplay(void);
const SDL_DisplayMode *OVRenPySDL3_GetCurrentDisplayMode(SDL_DisplayID display);
SDL_Window *OVRenPySDL3_GetKeyboardFocus(void);
SDL_Window *OVRenPySDL3_GetMouseFocus(void);
SDL_MouseButtonFlags OVRenPySDL3_GetMouseState(float *x, float *y);
bool OVRenPySDL3_StartTextInput(SDL_Window *window);
bool OVRenPySDL3_TextInputActive(SDL_Window *window);

/* Audio. */
const char *OVRenPySDL3_GetCurrentAudioDriver(void);

/* Joysticks. */
SDL_JoystickID OVRenPySDL3_AttachVirtualJoystick(const SDL_VirtualJoystickDesc *desc); /* 0: failure */
bool OVRenPySDL3_DetachVirtualJoystick(SDL_JoystickID instance_id);
SDL_Joystick *OVRenPySDL3_OpenJoystick(SDL_JoystickID instance_id);
void OVRenPySDL3_CloseJoystick(SDL_Joystick *joystick);
/* The open joystick of the instance, or null. */
SDL_Joystick *OVRenPySDL3_GetJoystickFromID(SDL_JoystickID instance_id);
bool OVRenPySDL3_SetJoystickVirtualButton(SDL_Joystick *joystick, int button, bool down);
bool OVRenPySDL3_SetJoystickVirtualAxis(SDL_Joystick *joystick, int axis, int16_t value);
void OVRenPySDL3_UpdateJoysticks(void);

/* The application's additions: host input injected into SDL's own input state and queue, time
 * stamps in nanoseconds; true when the event was queued. */
bool OVRenPySDL3_OVRenPyKey(uint64_t timestamp_ns, SDL_Scancode scancode, bool down);
bool OVRenPySDL3_OVRenPyButton(uint64_t timestamp_ns, SDL_Window *window, uint8_t button, bool down);
bool OVRenPySDL3_OVRenPyMotion(uint64_t timestamp_ns, SDL_Window *window, float x, float y);
bool OVRenPySDL3_OVRenPyWheel(uint64_t timestamp_ns, SDL_Window *window, float x, float y);
bool OVRenPySDL3_OVRenPyText(const char *text);
/* Audio additions: any thread, also before SDL's audio is open; no result. */
void OVRenPySDL3_OVRenPySetAudioInterrupted(bool interrupted);
void OVRenPySDL3_OVRenPySetAudioVolume(float volume);
void OVRenPySDL3_OVRenPySetKeepAudioInBackground(bool keep);

#ifdef __cplusplus
}
#endif

#endif

/* Private data of the layer's SDL 1.2 video device, shared by its slots and its event pump. */
#ifndef OV_SDL1_VIDEO_DRIVER_H
#define OV_SDL1_VIDEO_DRIVER_H

#include "SDL_config.h"

#include "SDL_video.h"
#include "video/SDL_sysvideo.h"

/* Engine thread only (the core calls every video slot there). */
struct SDL_PrivateVideoData {
  Uint32 gl_mode_set; /* 1 after a successful mode: the host GL context belongs to the device */
  Sint32 mode_width, mode_height;
  Uint8 held_buttons; /* bit n-1: button n held by extended mouse-button events */
  Uint8 touch_down;   /* the primary pointer is down */
  float wheel_remainder;
  float relative_remainder_x, relative_remainder_y;
  Sint32 last_relative_x, last_relative_y;
  Uint32 relative_valid; /* the three fields above belong to the current mouse position */
  Uint32 controller_cursor_on;
};

/* The host-drawn cursor at the core's mouse position; visible when the controller drives it and
 * the core shows its cursor. */
void AndroidSDL1_ReportCursor(SDL_VideoDevice *device);
/* Same, with visibility given. */
void AndroidSDL1_ReportCursorVisible(SDL_VideoDevice *device, int visible);
/* Hides the host cursor and hands the pointer back to touch. */
void AndroidSDL1_HideControllerCursor(SDL_VideoDevice *device);
/* The core's PumpEvents slot. */
void AndroidSDL1_PumpEvents(SDL_VideoDevice *device);
/* SDL 1.2 key symbol of a USB HID keyboard usage; 0 (unknown) when not listed. */
int AndroidSDL1_KeySymForUsage(int usage);

#endif

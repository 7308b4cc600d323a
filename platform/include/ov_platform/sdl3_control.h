/* Test control of the SDL 3 stand-in (<ov_platform/sdl3.h>): every call it took in order, with the
 * thread that made it, failures to inject, the version it answers, the display and the focus.
 * Process-wide and safe to call from any thread. */
#ifndef OV_PLATFORM_SDL3_CONTROL_H
#define OV_PLATFORM_SDL3_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include "ov_platform/sdl3.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Calls held in the log, the most recent ones. */
#define OV_SDL3_CALL_LOG_MAX 8192
#define OV_SDL3_CALL_TEXT_MAX 120

typedef struct OVSDL3CallRecord {
  uint64_t sequence;
  uint64_t thread; /* a process-unique number of the calling thread */
  /* "Name arg,arg,...": the function without its prefix, then its arguments as the stand-in
   * formats them (floats with %g, pointers as window ids or joystick instance ids). */
  char text[OV_SDL3_CALL_TEXT_MAX];
} OVSDL3CallRecord;

/* Back to the state at load: nothing initialised, no windows, joysticks, hints or calls, version
 * 3.4.14, a 1080x2400 primary display, no failures queued. */
void ov_sdl3_reset(void);

/* Copies up to capacity held records, oldest first; returns how many are held. */
size_t ov_sdl3_calls(OVSDL3CallRecord *out, size_t capacity);
void ov_sdl3_clear_calls(void);
/* The calling thread's number as the call records give it. */
uint64_t ov_sdl3_thread_number(void);

/* The next count calls of the function (its name without prefix, such as "OpenJoystick") fail:
 * false, 0 or null; void functions do nothing ("Quit", "QuitSubSystem": SDL stays initialised). */
void ov_sdl3_fail_next(const char *function, int count);
/* The same after skip calls of the function have gone through. */
void ov_sdl3_fail_later(const char *function, int skip, int count);

void ov_sdl3_set_version(int version);
/* The primary display's current mode; 0 x 0: SDL knows no mode. */
void ov_sdl3_set_display_mode(int w, int h);
void ov_sdl3_set_audio_driver(const char *name); /* null: none; the name is copied */

/* Focus by window (null: none). A new window takes both focuses, as on a device. */
void ov_sdl3_set_keyboard_focus(SDL_Window *window);
void ov_sdl3_set_mouse_focus(SDL_Window *window);
/* Each window the stand-in holds, by id (0 when none). */
SDL_WindowID ov_sdl3_first_window(void);
SDL_Window *ov_sdl3_window_from_id(SDL_WindowID id);

/* Events still queued, without taking them. */
size_t ov_sdl3_queued_events(void);
/* The value of a hint, or "" when it was never set; copied into out. */
void ov_sdl3_hint(const char *name, char *out, size_t capacity);
/* The audio additions' last values: interrupted (0/1), volume, keep (0/1). */
void ov_sdl3_audio_state(int *interrupted, float *volume, int *keep);
/* Held mouse buttons of SDL's own state, and its text input state for the window. */
SDL_MouseButtonFlags ov_sdl3_mouse_buttons(void);
/* Attached virtual joysticks; their current button bits and axis values. */
int ov_sdl3_joystick_count(void);
int ov_sdl3_joystick_state(SDL_JoystickID id, uint32_t *buttons, int16_t axes[6]);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace ov_platform {

inline std::vector<OVSDL3CallRecord> SDL3Calls() {
  std::vector<OVSDL3CallRecord> calls(OV_SDL3_CALL_LOG_MAX);
  calls.resize(ov_sdl3_calls(calls.data(), calls.size()));
  return calls;
}

// Only the texts of the calls whose text begins with one of the prefixes (all calls when empty).
inline std::vector<std::string> SDL3CallTexts(const std::vector<std::string> &prefixes = {}) {
  std::vector<std::string> texts;
  for (const OVSDL3CallRecord &call : SDL3Calls()) {
    const std::string text = call.text;
    bool wanted = prefixes.empty();
    for (const std::string &prefix : prefixes) wanted = wanted || text.compare(0, prefix.size(), prefix) == 0;
    if (wanted) texts.push_back(text);
  }
  return texts;
}

}  // namespace ov_platform
#endif

#endif

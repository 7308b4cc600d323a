// The SDL 3 stand-in's process-wide state and the helpers its parts share.
//
// One mutex (g_sdl3.mutex, a leaf lock) guards everything: SDL's queue is thread-safe, and the
// rest of SDL is called from the engine thread, but a stand-in that tests read from their own
// threads must not race. Every exported call records itself under the same lock.
#ifndef OV_PLATFORM_SDL3_STATE_H
#define OV_PLATFORM_SDL3_STATE_H

#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ov_platform/sdl3.h"
#include "ov_platform/sdl3_control.h"

#define OV_SDL3_EXPORT extern "C" __attribute__((visibility("default")))

namespace ov_sdl3 {

constexpr int kScancodeLimit = 512;
constexpr size_t kQueueLimit = 65535;  // SDL's own
constexpr int kSubsystemBits = 32;

struct QueuedEvent {
  SDL_Event event;
  std::string text;  // the text of a text-input event; the event's pointer is set when taken
};

struct WindowState {
  SDL_WindowID id = 0;
  int w = 0, h = 0;
  bool text_input = false;
};

struct VirtualJoystick {
  SDL_JoystickID id = 0;
  int naxes = 0, nbuttons = 0;
  std::string name;
  uint32_t buttons = 0, pending_buttons = 0;
  int16_t axes[16] = {};
  int16_t pending_axes[16] = {};
};

struct State {
  int version = OV_SDL3_REQUIRED_VERSION;
  int subsystem_refs[kSubsystemBits] = {};
  std::deque<QueuedEvent> queue;
  std::map<std::string, std::string> hints;
  std::vector<std::pair<SDL_EventFilter, void *>> watches;
  std::map<SDL_WindowID, std::unique_ptr<WindowState>> windows;
  SDL_WindowID next_window_id = 1;
  SDL_Window *keyboard_focus = nullptr;
  SDL_Window *mouse_focus = nullptr;
  float mouse_x = 0, mouse_y = 0;
  SDL_MouseButtonFlags mouse_buttons = 0;
  bool keys[kScancodeLimit] = {};
  std::map<SDL_JoystickID, VirtualJoystick> joysticks;
  // Open handles by address; a handle whose joystick was detached stays here until closed.
  std::map<const SDL_Joystick *, SDL_JoystickID> open_joysticks;
  SDL_JoystickID next_joystick_id = 1;
  SDL_DisplayMode display_mode{1, 0, 1080, 2400, 1.0f, 60.0f, 60, 1, nullptr};
  std::string audio_driver = "aaudio";
  bool has_audio_driver = true;
  bool audio_interrupted = false;
  float audio_volume = 1.0f;
  bool keep_audio = false;
  struct Failure {
    int skip = 0, count = 0;
  };
  std::map<std::string, Failure> failures;
  std::deque<OVSDL3CallRecord> calls;
  uint64_t next_call = 0;
  std::string error;
};

struct Global {
  std::mutex mutex;
  std::condition_variable queued;  // signalled when an event is queued
  State state;
  // Joystick handles are addresses in a reserved region no one may touch, handed out in turn: no
  // address is reused while the process lives, nothing is allocated for them, and a caller that
  // reads through one faults.
  uintptr_t joystick_handle_base = 0;
  uintptr_t next_joystick_handle = 0;
};

extern Global g_sdl3;

// Everything below expects g_sdl3.mutex to be held.
void record(const char *format, ...) __attribute__((format(printf, 1, 2)));
// True (and one failure used up) when a failure of the function is queued.
bool injectedFailure(const char *function);
bool initialised(SDL_InitFlags flag);
WindowState *windowOf(SDL_Window *window);
SDL_WindowID windowIdOf(SDL_Window *window);
SDL_Window *handleOf(const WindowState &window);
// Queues the event when the events subsystem is up; false otherwise or when the queue is full.
bool pushLocked(const SDL_Event &event, const char *text = nullptr);
uint64_t nowNs();
// The calling thread's number in the call records.
uint64_t threadNumber();
// Subsystem teardown effects once a subsystem's count reaches 0.
void subsystemEnded(SDL_InitFlags flag);

}  // namespace ov_sdl3

#endif

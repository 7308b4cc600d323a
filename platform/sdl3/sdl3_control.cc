// Test control of the SDL 3 stand-in (<ov_platform/sdl3_control.h>).
#include <cstring>

#include "sdl3_state.h"

using namespace ov_sdl3;

OV_SDL3_EXPORT void ov_sdl3_reset(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  // Replaces everything in the state at once, including reference counts, pending failures and the
  // log. The mutex lies beside the state, not in it, so the lock stays valid; thread numbers are
  // kept elsewhere and carry on.
  g_sdl3.state = State{};
}

OV_SDL3_EXPORT size_t ov_sdl3_calls(OVSDL3CallRecord *out, size_t capacity) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  size_t copied = 0;
  for (const OVSDL3CallRecord &call : g_sdl3.state.calls) {
    if (copied == capacity) break;
    out[copied++] = call;
  }
  // The size of the log, even when capacity let fewer records through.
  return g_sdl3.state.calls.size();
}

OV_SDL3_EXPORT void ov_sdl3_clear_calls(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  // Only the records go; next_call is left alone, so later records continue the numbering.
  g_sdl3.state.calls.clear();
}

// Takes no lock, as the number is thread-local and drawn from an atomic counter.
OV_SDL3_EXPORT uint64_t ov_sdl3_thread_number(void) { return threadNumber(); }

OV_SDL3_EXPORT void ov_sdl3_fail_next(const char *function, int count) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  // Replaces an earlier plan for the same function, so a count of 0 cancels it. The key must be
  // the name given to injectedFailure, such as "InitSubSystem".
  g_sdl3.state.failures[function] = State::Failure{0, count};
}

OV_SDL3_EXPORT void ov_sdl3_fail_later(const char *function, int skip, int count) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  // With skip 2 and count 1, the first two calls pass, the third fails and the fourth passes
  // again.
  g_sdl3.state.failures[function] = State::Failure{skip, count};
}

OV_SDL3_EXPORT void ov_sdl3_set_version(int version) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  g_sdl3.state.version = version;
}

OV_SDL3_EXPORT void ov_sdl3_set_display_mode(int w, int h) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  g_sdl3.state.display_mode.w = w;
  g_sdl3.state.display_mode.h = h;
}

OV_SDL3_EXPORT void ov_sdl3_set_audio_driver(const char *name) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  // Null means no driver at all, which is kept apart from an empty name; a std::string cannot be
  // assigned from null.
  g_sdl3.state.has_audio_driver = name != nullptr;
  g_sdl3.state.audio_driver = name != nullptr ? name : "";
}

OV_SDL3_EXPORT void ov_sdl3_set_keyboard_focus(SDL_Window *window) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  // A handle that windowOf does not find clears the focus instead of being stored.
  g_sdl3.state.keyboard_focus = windowOf(window) != nullptr ? window : nullptr;
}

OV_SDL3_EXPORT void ov_sdl3_set_mouse_focus(SDL_Window *window) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  g_sdl3.state.mouse_focus = windowOf(window) != nullptr ? window : nullptr;
}

OV_SDL3_EXPORT SDL_WindowID ov_sdl3_first_window(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  // 0 answers that no window exists.
  return g_sdl3.state.windows.empty() ? 0 : g_sdl3.state.windows.begin()->first;
}

OV_SDL3_EXPORT SDL_Window *ov_sdl3_window_from_id(SDL_WindowID id) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  auto it = g_sdl3.state.windows.find(id);
  return it != g_sdl3.state.windows.end() ? handleOf(*it->second) : nullptr;
}

OV_SDL3_EXPORT size_t ov_sdl3_queued_events(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  return g_sdl3.state.queue.size();
}

OV_SDL3_EXPORT void ov_sdl3_hint(const char *name, char *out, size_t capacity) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  // Must come before capacity - 1 is used, which would wrap round to a huge size.
  if (capacity == 0) return;
  auto it = g_sdl3.state.hints.find(name);
  const std::string value = it != g_sdl3.state.hints.end() ? it->second : std::string();
  std::strncpy(out, value.c_str(), capacity - 1);
  // strncpy adds no terminator when the value fills the space: with capacity 4, "abcdef" comes out
  // as "abc". An unset hint reads the same as an empty one.
  out[capacity - 1] = '\0';
}

OV_SDL3_EXPORT void ov_sdl3_audio_state(int *interrupted, float *volume, int *keep) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  // Each output is optional; null skips it.
  if (interrupted != nullptr) *interrupted = g_sdl3.state.audio_interrupted ? 1 : 0;
  if (volume != nullptr) *volume = g_sdl3.state.audio_volume;
  if (keep != nullptr) *keep = g_sdl3.state.keep_audio ? 1 : 0;
}

OV_SDL3_EXPORT SDL_MouseButtonFlags ov_sdl3_mouse_buttons(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  return g_sdl3.state.mouse_buttons;
}

OV_SDL3_EXPORT int ov_sdl3_joystick_count(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  return static_cast<int>(g_sdl3.state.joysticks.size());
}

OV_SDL3_EXPORT int ov_sdl3_joystick_state(SDL_JoystickID id, uint32_t *buttons, int16_t axes[6]) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  auto it = g_sdl3.state.joysticks.find(id);
  // For an unknown id the outputs keep their old contents, so the caller must look at the answer
  // first.
  if (it == g_sdl3.state.joysticks.end()) return 0;
  if (buttons != nullptr) *buttons = it->second.buttons;
  // The parameter is really a pointer, so the size is written out; the caller's array must have
  // room for six values.
  if (axes != nullptr) std::memcpy(axes, it->second.axes, 6 * sizeof(int16_t));
  return 1;
}

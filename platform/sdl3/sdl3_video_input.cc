// The SDL 3 stand-in's windows, display, focus, keyboard, mouse and text input, and the
// application's injection additions, which feed SDL's own input state and queue as the device
// build's do. A new window takes the keyboard and mouse focus, as the one window on a device does.
#include <cmath>
#include <cstring>

#include "sdl3_state.h"

using namespace ov_sdl3;

namespace ov_sdl3 {

// Models windows and input state, and turns injected keys, buttons, motion, wheel and text into
// queued events. A window handle is the address of its WindowState, and this lookup compares
// addresses without dereferencing the argument, so a stale or foreign handle yields null. The
// injection calls share a pattern: take the lock, record the call, check arguments and injected
// failures, update the shared state where needed, then queue the event. Key and text events go to
// the keyboard focus, while mouse events name the window passed in and use the shared pointer
// position.
WindowState *windowOf(SDL_Window *window) {
  if (window == nullptr) return nullptr;
  for (auto &entry : g_sdl3.state.windows)
    if (reinterpret_cast<SDL_Window *>(entry.second.get()) == window) return entry.second.get();
  return nullptr;
}

// Returns 0 for a null or unknown window, which cannot be confused with a real one because ids
// start at 1.
SDL_WindowID windowIdOf(SDL_Window *window) {
  const WindowState *state = windowOf(window);
  return state != nullptr ? state->id : 0;
}

// The address stays the same while the window exists, since the map holds a unique_ptr and never
// moves the WindowState itself.
SDL_Window *handleOf(const WindowState &window) {
  return reinterpret_cast<SDL_Window *>(const_cast<WindowState *>(&window));
}

}  // namespace ov_sdl3

namespace {

// SDL's keycode of a scancode, for the letters, digits and the rest (SDLK_SCANCODE_MASK).
uint32_t keycodeOf(SDL_Scancode scancode) {
  // Scancode 4 becomes 'a' and 29 becomes 'z'.
  if (scancode >= 4 && scancode <= 29) return 'a' + (scancode - 4);
  // Scancode 30 becomes '1' and 38 becomes '9'. Zero follows nine in scancode order, so it needs
  // its own case below.
  if (scancode >= 30 && scancode <= 38) return '1' + (scancode - 30);
  if (scancode == 39) return '0';
  if (scancode == 40) return '\r';
  if (scancode == 41) return 0x1b;
  if (scancode == 44) return ' ';
  // Bit 30 keeps these codes apart from the character codes above: scancode 79 becomes 0x4000004f.
  return scancode | (1u << 30);
}

// Zeroing first gives the fields a caller doesn't set a defined value.
SDL_Event newEvent(uint32_t type, uint64_t timestamp_ns) {
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = type;
  event.common.timestamp = timestamp_ns;
  return event;
}

}  // namespace

OV_SDL3_EXPORT SDL_Window *OVRenPySDL3_CreateWindow(const char *title, int w, int h, SDL_WindowFlags flags) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("CreateWindow %s,%d,%d,0x%llx", title != nullptr ? title : "", w, h, static_cast<unsigned long long>(flags));
  State &s = g_sdl3.state;
  // Arguments and the subsystem are checked before injectedFailure, so a call refused for those
  // reasons leaves a scripted failure waiting.
  if (!initialised(SDL_INIT_VIDEO) || w < 1 || h < 1 || injectedFailure("CreateWindow")) return nullptr;
  auto window = std::make_unique<WindowState>();
  window->id = s.next_window_id++;
  window->w = w;
  window->h = h;
  // Taken before the move below, which leaves the local pointer empty.
  SDL_Window *handle = handleOf(*window);
  s.windows[window->id] = std::move(window);
  s.keyboard_focus = s.mouse_focus = handle;
  return handle;
}

OV_SDL3_EXPORT void OVRenPySDL3_DestroyWindow(SDL_Window *window) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  State &s = g_sdl3.state;
  const SDL_WindowID id = windowIdOf(window);
  record("DestroyWindow %u", id);
  if (id == 0) return;
  // Focus is dropped before the object is freed, so it never holds a dead address that a later
  // window might reuse. It does not pass to another open window.
  if (s.keyboard_focus == window) s.keyboard_focus = nullptr;
  if (s.mouse_focus == window) s.mouse_focus = nullptr;
  s.windows.erase(id);
}

OV_SDL3_EXPORT bool OVRenPySDL3_GetWindowSize(SDL_Window *window, int *w, int *h) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  const WindowState *state = windowOf(window);
  record("GetWindowSize %u", state != nullptr ? state->id : 0u);
  if (state == nullptr || injectedFailure("GetWindowSize")) return false;
  // Either output may be null when the caller wants only one dimension.
  if (w != nullptr) *w = state->w;
  if (h != nullptr) *h = state->h;
  return true;
}

OV_SDL3_EXPORT const char *OVRenPySDL3_GetCurrentVideoDriver(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("GetCurrentVideoDriver");
  return initialised(SDL_INIT_VIDEO) ? "android" : nullptr;
}

OV_SDL3_EXPORT SDL_DisplayID OVRenPySDL3_GetPrimaryDisplay(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("GetPrimaryDisplay");
  return initialised(SDL_INIT_VIDEO) ? 1 : 0;
}

OV_SDL3_EXPORT const SDL_DisplayMode *OVRenPySDL3_GetCurrentDisplayMode(SDL_DisplayID display) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("GetCurrentDisplayMode %u", display);
  const SDL_DisplayMode &mode = g_sdl3.state.display_mode;
  // Display 1 is the only one, and a mode with a width or height below 1 is treated as no mode at
  // all.
  if (display != 1 || !initialised(SDL_INIT_VIDEO) || mode.w < 1 || mode.h < 1) return nullptr;
  if (injectedFailure("GetCurrentDisplayMode")) return nullptr;
  // This points into the shared state and is read after the lock is released; a later change to
  // display_mode shows through it.
  return &mode;
}

OV_SDL3_EXPORT SDL_Window *OVRenPySDL3_GetKeyboardFocus(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("GetKeyboardFocus");
  return g_sdl3.state.keyboard_focus;
}

OV_SDL3_EXPORT SDL_Window *OVRenPySDL3_GetMouseFocus(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("GetMouseFocus");
  return g_sdl3.state.mouse_focus;
}

OV_SDL3_EXPORT SDL_MouseButtonFlags OVRenPySDL3_GetMouseState(float *x, float *y) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("GetMouseState");
  const State &s = g_sdl3.state;
  if (x != nullptr) *x = s.mouse_x;
  if (y != nullptr) *y = s.mouse_y;
  return s.mouse_buttons;
}

OV_SDL3_EXPORT bool OVRenPySDL3_StartTextInput(SDL_Window *window) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  WindowState *state = windowOf(window);
  record("StartTextInput %u", state != nullptr ? state->id : 0u);
  if (state == nullptr || injectedFailure("StartTextInput")) return false;
  // The flag belongs to the window, not to the focus, so OVRenPySDL3_OVRenPyText checks it on
  // whichever window has the focus.
  state->text_input = true;
  return true;
}

OV_SDL3_EXPORT bool OVRenPySDL3_TextInputActive(SDL_Window *window) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  const WindowState *state = windowOf(window);
  record("TextInputActive %u", state != nullptr ? state->id : 0u);
  return state != nullptr && state->text_input;
}

OV_SDL3_EXPORT bool OVRenPySDL3_OVRenPyKey(uint64_t timestamp_ns, SDL_Scancode scancode, bool down) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("OVRenPyKey %llu,%u,%d", static_cast<unsigned long long>(timestamp_ns), scancode, down ? 1 : 0);
  State &s = g_sdl3.state;
  // Accepts 1 to 511; the upper limit also keeps the index inside the keys array.
  if (scancode == 0 || scancode >= kScancodeLimit || !initialised(SDL_INIT_EVENTS) || injectedFailure("OVRenPyKey"))
    return false;
  SDL_Event event = newEvent(down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP, timestamp_ns);
  // Becomes 0 when no window has the focus; the key is still queued.
  event.key.windowID = windowIdOf(s.keyboard_focus);
  event.key.scancode = scancode;
  event.key.key = keycodeOf(scancode);
  event.key.down = down;
  // Must be read before the next line overwrites the key state. Down, down, up gives repeat values
  // false, true, false.
  event.key.repeat = down && s.keys[scancode];
  s.keys[scancode] = down;
  // The key state has already changed, so it holds even when the queue refuses the event.
  return pushLocked(event);
}

OV_SDL3_EXPORT bool OVRenPySDL3_OVRenPyButton(uint64_t timestamp_ns, SDL_Window *window, uint8_t button, bool down) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("OVRenPyButton %llu,%u,%u,%d", static_cast<unsigned long long>(timestamp_ns), windowIdOf(window), button,
         down ? 1 : 0);
  State &s = g_sdl3.state;
  if (button < 1 || button > 32 || !initialised(SDL_INIT_EVENTS) || injectedFailure("OVRenPyButton")) return false;
  // Button 1 maps to bit 0, button 3 to mask 4 and button 32 to the top bit, hence the range check
  // above.
  const SDL_MouseButtonFlags mask = 1u << (button - 1);
  s.mouse_buttons = down ? (s.mouse_buttons | mask) : (s.mouse_buttons & ~mask);
  SDL_Event event = newEvent(down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP, timestamp_ns);
  // An unknown window is not refused; its event carries window id 0.
  event.button.windowID = windowIdOf(window);
  event.button.button = button;
  event.button.down = down;
  // Every press and release counts as a single click; repeated clicks are not tracked.
  event.button.clicks = 1;
  event.button.x = s.mouse_x;
  event.button.y = s.mouse_y;
  return pushLocked(event);
}

OV_SDL3_EXPORT bool OVRenPySDL3_OVRenPyMotion(uint64_t timestamp_ns, SDL_Window *window, float x, float y) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("OVRenPyMotion %llu,%u,%g,%g", static_cast<unsigned long long>(timestamp_ns), windowIdOf(window), x, y);
  State &s = g_sdl3.state;
  // A NaN or infinity stored as the position would also spoil the relative motion of the next
  // call.
  if (!std::isfinite(x) || !std::isfinite(y) || !initialised(SDL_INIT_EVENTS) || injectedFailure("OVRenPyMotion"))
    return false;
  SDL_Event event = newEvent(SDL_EVENT_MOUSE_MOTION, timestamp_ns);
  event.motion.windowID = windowIdOf(window);
  event.motion.state = s.mouse_buttons;
  event.motion.x = x;
  event.motion.y = y;
  // Computed before the stored position is replaced: moving from (10, 20) to (15, 18) gives 5 and
  // -2.
  event.motion.xrel = x - s.mouse_x;
  event.motion.yrel = y - s.mouse_y;
  s.mouse_x = x;
  s.mouse_y = y;
  return pushLocked(event);
}

OV_SDL3_EXPORT bool OVRenPySDL3_OVRenPyWheel(uint64_t timestamp_ns, SDL_Window *window, float x, float y) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("OVRenPyWheel %llu,%u,%g,%g", static_cast<unsigned long long>(timestamp_ns), windowIdOf(window), x, y);
  const State &s = g_sdl3.state;
  if (!initialised(SDL_INIT_EVENTS) || injectedFailure("OVRenPyWheel")) return false;
  SDL_Event event = newEvent(SDL_EVENT_MOUSE_WHEEL, timestamp_ns);
  event.wheel.windowID = windowIdOf(window);
  event.wheel.x = x;
  event.wheel.y = y;
  event.wheel.mouse_x = s.mouse_x;
  event.wheel.mouse_y = s.mouse_y;
  // The cast cuts toward zero, so 1.5 becomes 1 and -0.5 becomes 0; the exact amounts stay in x
  // and y.
  event.wheel.integer_x = static_cast<int32_t>(x);
  event.wheel.integer_y = static_cast<int32_t>(y);
  return pushLocked(event);
}

// As SDL's keyboard text: only into a focused window whose text input is on.
OV_SDL3_EXPORT bool OVRenPySDL3_OVRenPyText(const char *text) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("OVRenPyText %s", text != nullptr ? text : "(null)");
  State &s = g_sdl3.state;
  const WindowState *focus = windowOf(s.keyboard_focus);
  // The order matters: text is tested for null before its first character is read, and focus
  // before its flag.
  if (text == nullptr || text[0] == '\0' || focus == nullptr || !focus->text_input || injectedFailure("OVRenPyText"))
    return false;
  // There is no timestamp parameter here, so the event carries 0, unlike the other injected
  // events.
  SDL_Event event = newEvent(SDL_EVENT_TEXT_INPUT, 0);
  event.text.windowID = focus->id;
  // The text travels beside the event so that the queue entry can own a copy; event.text.text is
  // still null at this point.
  return pushLocked(event, text);
}

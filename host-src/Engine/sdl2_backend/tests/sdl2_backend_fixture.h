// Drives the SDL 2 backend on Debian's SDL 2 with its headless drivers: a bridge stand-in whose
// engine thread is the test thread and which records cursor and viewport reports, a recorded
// runtime (log lines and error text), and a window that the backend sees as focused.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ov_renpy/media_backend.h"
#include "sdl2_backend.h"

namespace sdl2_test {

struct CursorReport {
  float x, y;
  int visible;
};

struct Recorded {
  std::vector<CursorReport> cursors;
  std::vector<std::vector<int32_t>> viewports;  // width, height, x, y, w, h
  int drains = 0;
  std::vector<std::pair<uint32_t, std::string>> logs;
  std::string error;
};
Recorded &recorded();

// Runs, on the calling thread, the tasks posted to the bridge's main-thread queue; answers how many.
size_t run_posted_main_tasks();

// The runtime handle the backend is given; the recording stubs accept only this one.
RenPyRuntime *fake_runtime();

class Sdl2BackendTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // SDL with video and events, one focused window of the given size; the backend bound to
  // host_view with its main loop begun. Fails the test when any step does.
  void start(int width = 1280, int height = 720);
  // What the engine does on a display restart in the middle of a session: SDL_Quit, then SDL
  // with video and events again and a new focused window of the same size. The backend is told
  // nothing.
  void restart_sdl();
  // Every queued event of the given types, oldest first (the rest stay dropped).
  std::vector<SDL_Event> take(std::initializer_list<Uint32> types);
  void drop_queued_events();
  // Runs fn on another thread and answers its result.
  template <typename Fn>
  static auto off_main(Fn fn) -> decltype(fn());

  int send_pointer(uint32_t type, float x, float y);
  int send_key(uint32_t type, int32_t scancode);
  int send_command(int32_t code);
  int send_extended(uint32_t type, int32_t device = 0, int32_t control = 0, float value = 0, float x = 0, float y = 0);
  int lifecycle(uint32_t type, const OVRenPyLifecycleDetailsV1 *details = nullptr);

  // Whether the backend sees a focused window (the window stays alive either way).
  static void set_focused(bool focused);
  // Whether the focus outlives SDL's video subsystem (by default it ends with it).
  static void set_focus_survives_quit(bool survives);

  const OVRenPyMediaBackendV1 *backend = sdl2_media_backend();
  SDL_Window *window = nullptr;
  int host_view = 0;
};

}  // namespace sdl2_test

#include <thread>

template <typename Fn>
auto sdl2_test::Sdl2BackendTest::off_main(Fn fn) -> decltype(fn()) {
  decltype(fn()) result{};
  std::thread([&] { result = fn(); }).join();
  return result;
}

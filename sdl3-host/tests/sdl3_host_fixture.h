// Drives the SDL 3 host shim and its backend on the SDL 3 stand-in: a host bridge whose engine
// thread is the test thread, recording cursor and viewport reports, drains and posted tasks; SDL
// with video and one 1080x2400 window that has both focuses, as on a device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ov_platform/sdl3_control.h"
#include "ov_renpy/media_backend.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl3_host.h"

namespace sdl3_test {

// A table row prints as its name (gtest would print its bytes, padding included).
#define SDL3_TEST_ROW_PRINTS_ITS_NAME(Row) \
  [[maybe_unused]] void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

struct Recorded {
  std::vector<std::vector<float>> cursors;      // x, y, visible
  std::vector<std::vector<int32_t>> viewports;  // width, height, x, y, w, h
  int drains = 0;
  std::vector<std::pair<void *, void (*)(void *)>> posted;  // main-thread tasks not yet run
};
Recorded &recorded();

// A full bridge table of fakes; is_main_thread answers 1 on the thread that built the fixture.
OVRenPyAndroidHostBridgeV1 fakeBridge();

class Sdl3HostTest : public ::testing::Test {
 public:
  void SetUp() override;

  // Binds the shim, starts SDL's video with one window of the size, binds the backend to
  // host_view, configures audio and begins the main loop; fails the test when any step does.
  void start(int width = 1080, int height = 2400);
  void bindShim();
  // Runs the main-thread tasks posted so far, on this (the engine) thread.
  void runPostedTasks();

  // The stand-in's calls since the last clear, only those starting with one of the prefixes.
  static std::vector<std::string> calls(const std::vector<std::string> &prefixes);
  static void clearCalls() { ov_sdl3_clear_calls(); }
  // Events queued in SDL, taken out, oldest first.
  static std::vector<SDL_Event> takeEvents();

  int pointer(uint32_t type, float x, float y, uint64_t time = 0);
  int key(uint32_t type, int32_t scancode, uint64_t time = 0);
  int command(int32_t code, uint64_t time = 0);
  int extended(uint32_t type, int32_t device = 0, int32_t control = 0, float value = 0, float x = 0, float y = 0,
               uint64_t time = 0);
  int lifecycle(uint32_t type, uint64_t sequence, uint32_t value = 0);

  template <typename Fn>
  static auto offMain(Fn fn) -> decltype(fn()) {
    decltype(fn()) result{};
    std::thread([&] { result = fn(); }).join();
    return result;
  }

  const OVRenPyMediaBackendV1 *backend = OVRenPySDL3MediaBackend();
  const OVRenPySDL3HostOps *ops = nullptr;
  SDL_Window *window = nullptr;
  int host_view = 0;
};

}  // namespace sdl3_test

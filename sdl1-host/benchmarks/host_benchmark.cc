// The SDL 1.2 layer's per-event and per-buffer costs: a tap through the host queue and the real
// core's pump to the game's SDL_PollEvent, one mix buffer's conversion at a volume, and how soon
// a window from Java ends the video driver's wait for geometry (the wait's own limit is 250 ms).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/host_audio_convert.h"
#include "ov_platform/native_window_control.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_host.h"
#include "sdl1_fixture.h"

namespace {

void BM_TapToPollEvent(benchmark::State &state) {
  ov_sdl1_test_host_start(1280, 720);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 || SDL_SetVideoMode(1280, 720, 0, SDL_OPENGL) == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
  OVRenPyInputEventV1 tap{};
  tap.size = OV_RENPY_INPUT_EVENT_SIZE;
  tap.x = 0.5f;
  tap.y = 0.5f;
  for (auto _ : state) {
    tap.type = OV_RENPY_INPUT_POINTER_DOWN;
    OVRenPySDL1HostEnqueueInput(&tap);
    tap.type = OV_RENPY_INPUT_POINTER_UP;
    OVRenPySDL1HostEnqueueInput(&tap);
    int buttons = 0;
    while (SDL_PollEvent(&event)) buttons += event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP;
    benchmark::DoNotOptimize(buttons);
  }
  SDL_Quit();
  ov_sdl1_test_host_stop();
}
BENCHMARK(BM_TapToPollEvent);

void BM_ConvertMixBuffer(benchmark::State &state) {
  const HostAudioSpec spec{32, 44100, 2, 16, 1, 1, 4096, 0, {}};
  std::vector<uint8_t> mix(4096, 0x33);
  std::vector<int16_t> out(2048);
  const float volume = static_cast<float>(state.range(0)) / 100.0f;
  for (auto _ : state) {
    ov_sdl1::ConvertSamples(spec, mix.data(), mix.size(), volume, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mix.size()));
}
BENCHMARK(BM_ConvertMixBuffer)->Arg(50)->Arg(100);

// From OVAndroidSDL1SetWindow on a Java thread to the return of the geometry copy that waited for a
// window. A figure near 250 ms means the wake is lost and the wait ran out.
void BM_WindowEndsGeometryWait(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  OVSdl1TestHost *host = ov_sdl1_test_host_start(640, 480);
  ANativeWindow *window = host->window;
  for (auto _ : state) {
    OVAndroidSDL1SetWindow(nullptr);
    std::atomic<Clock::rep> set_at{0};
    std::thread java([window, &set_at] {
      // Long enough for the copy below to be waiting on the video condition.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      set_at.store(Clock::now().time_since_epoch().count());
      OVAndroidSDL1SetWindow(window);
    });
    HostGeometry geometry{};
    geometry.size = OV_SDL1_HOST_GEOMETRY_SIZE;
    const int result = OVRenPySDL1HostCopyGeometry(&geometry);
    const Clock::time_point returned = Clock::now();
    java.join();
    if (result != OV_SDL1_OK) {
      state.SkipWithError("the geometry copy failed");
      break;
    }
    const Clock::time_point set(Clock::duration(set_at.load()));
    state.SetIterationTime(std::chrono::duration<double>(returned > set ? returned - set : Clock::duration(0)).count());
  }
  ov_sdl1_test_host_stop();
}
// Each round sleeps 2 ms of its own, so the round count is fixed rather than found by time.
BENCHMARK(BM_WindowEndsGeometryWait)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

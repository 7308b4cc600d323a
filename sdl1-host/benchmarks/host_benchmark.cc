// The SDL 1.2 layer's per-event and per-buffer costs: a tap through the host queue and the real
// core's pump to the game's SDL_PollEvent, and one mix buffer's conversion at a volume.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <vector>

#include "host/host_audio_convert.h"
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

}  // namespace

BENCHMARK_MAIN();

// What a forwarding stub adds to a call: the tests' probe function and FFmpeg's av_rescale_q
// called directly, through a plain function pointer, and through a media library's stub.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "forwarding_probe.h"

namespace {

// Exits the process when the library cannot be loaded, so callers get a usable handle. The handle
// is never closed, which keeps the pointers looked up through it valid for the whole run.
void *Open(const char *file) {
  void *handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::exit(1);
  }
  return handle;
}

// F is the pointer type to cast to; callers derive it with decltype from the real declaration, so
// the indirect call keeps the direct call's signature.
template <typename F>
F Versioned(const char *file, const char *name, const char *node) {
  return reinterpret_cast<F>(dlvsym(Open(file), name, node));
}

void ProbeDirect(benchmark::State &state) {
  long n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n += probe_many_integers(n, 2, 3, 4, 5, 6, 7, 8, 9, 10));
}

void ProbeThroughStub(benchmark::State &state) {
  // The library is opened and searched before the timed loop, so only the calls are measured.
  auto call = Versioned<decltype(&probe_many_integers)>(OV_PROBE_MEDIA_FILE, "probe_many_integers", "OV_PROBE_MEDIA_V1");
  long n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n += call(n, 2, 3, 4, 5, 6, 7, 8, 9, 10));
}

void RescaleDirect(benchmark::State &state) {
  int64_t t = 1;
  // Feeding t back makes each call depend on the previous result. The value soon settles: 1, 1000,
  // 1011, 1011.
  for (auto _ : state) benchmark::DoNotOptimize(t = av_rescale_q(t + 90000, AVRational{1, 90000}, AVRational{1, 1000}));
}

void RescaleThroughStub(benchmark::State &state) {
  auto rescale = Versioned<decltype(&av_rescale_q)>(OV_MEDIA_AV60_FILE, "av_rescale_q", "OVRENPY_MEDIA_AV60_V1");
  int64_t t = 1;
  for (auto _ : state) benchmark::DoNotOptimize(t = rescale(t + 90000, AVRational{1, 90000}, AVRational{1, 1000}));
}

BENCHMARK(ProbeDirect);
BENCHMARK(ProbeThroughStub);
BENCHMARK(RescaleDirect);
BENCHMARK(RescaleThroughStub);

}  // namespace

BENCHMARK_MAIN();

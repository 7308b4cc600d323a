// Host audio of the SDL 1.2 layer: the core's audio thread fills one host-owned mix buffer, and
// each submitted buffer is converted to signed 16-bit with the volume applied and written to one
// AAudio output stream with blocking writes. No stream exists while audio is inactive.
#include <aaudio/AAudio.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/host_audio_convert.h"
#include "ov_renpy/sdl1_host.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kWriteTimeoutNs = 10'000'000;
constexpr auto kInactiveAcquireWait = std::chrono::milliseconds(40);
constexpr auto kFailedOpenWait = std::chrono::milliseconds(30);
constexpr auto kDrainDeadline = std::chrono::milliseconds(200);
constexpr auto kDrainPoll = std::chrono::milliseconds(5);

// Process-wide audio state. Every field but volume is guarded by mutex; cond is broadcast on every
// change a waiter may need. Lock order: the event queue's input mutex, then this mutex (the policy
// sets the active flag while it holds its own); this mutex is never held across a blocking write
// and is a leaf otherwise. Threads: the core's audio thread acquires, submits and drains; the
// engine thread opens and closes; any thread sets active and volume.
struct AudioState {
  std::mutex mutex;
  std::condition_variable cond;
  bool active = true;
  HostAudioSpec spec{};
  std::vector<uint8_t> mix;      // empty: no audio open
  std::vector<int16_t> samples;  // converted copy of mix
  AAudioStream *stream = nullptr;
  bool writing = false;
  bool stop_request = false;
};

AudioState &state() {
  static AudioState *s = new AudioState();  // lives as long as the process: the audio thread may outlast unload order
  return *s;
}

// Written by a Java thread, read once per submitted buffer: one indivisible 32-bit value.
std::atomic<float> g_volume{1.0f};

AAudioStream *TryOpen(const HostAudioSpec &spec, aaudio_performance_mode_t mode) {
  AAudioStreamBuilder *builder = nullptr;
  if (AAudio_createStreamBuilder(&builder) != AAUDIO_OK || builder == nullptr) return nullptr;
  AAudioStreamBuilder_setDirection(builder, AAUDIO_DIRECTION_OUTPUT);
  AAudioStreamBuilder_setFormat(builder, AAUDIO_FORMAT_PCM_I16);
  AAudioStreamBuilder_setChannelCount(builder, static_cast<int32_t>(spec.channels));
  AAudioStreamBuilder_setSampleRate(builder, static_cast<int32_t>(spec.frequency));
  AAudioStreamBuilder_setPerformanceMode(builder, mode);
  AAudioStream *stream = nullptr;
  const aaudio_result_t opened = AAudioStreamBuilder_openStream(builder, &stream);
  AAudioStreamBuilder_delete(builder);
  if (opened != AAUDIO_OK || stream == nullptr) return nullptr;
  if (AAudioStream_requestStart(stream) != AAUDIO_OK) {
    AAudioStream_requestStop(stream);
    AAudioStream_close(stream);
    return nullptr;
  }
  return stream;
}

// Caller holds the mutex and there is no stream.
bool OpenStreamLocked(AudioState &s) {
  s.stream = TryOpen(s.spec, AAUDIO_PERFORMANCE_MODE_LOW_LATENCY);
  if (s.stream == nullptr) s.stream = TryOpen(s.spec, AAUDIO_PERFORMANCE_MODE_NONE);
  return s.stream != nullptr;
}

void StopStreamLocked(AudioState &s, std::unique_lock<std::mutex> &lock) {
  s.stop_request = true;
  s.cond.wait(lock, [&] { return !s.writing; });
  if (s.stream != nullptr) {
    AAudioStream_requestStop(s.stream);
    AAudioStream_close(s.stream);
    s.stream = nullptr;
  }
}

}  // namespace

extern "C" int OVRenPySDL1HostOpenAudio(const HostAudioSpec *spec) {
  if (!ov_sdl1::AudioSpecIsValid(spec)) return OV_SDL1_INVALID;
  AudioState &s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  StopStreamLocked(s, lock);
  std::memcpy(&s.spec, spec, sizeof s.spec);
  s.spec.size = OV_SDL1_AUDIO_SPEC_SIZE;
  s.mix.assign(s.spec.buffer_bytes, s.spec.silence);
  s.samples.assign(s.spec.buffer_bytes / (s.spec.bits / 8), 0);
  if (s.active && !OpenStreamLocked(s)) {
    s.mix.clear();
    s.samples.clear();
    s.cond.notify_all();
    return OV_SDL1_UNAVAILABLE;
  }
  s.cond.notify_all();
  return OV_SDL1_OK;
}

extern "C" int OVRenPySDL1HostAcquireAudioBuffer(uint8_t **buffer, int32_t *length) {
  if (buffer == nullptr || length == nullptr) return OV_SDL1_INVALID;
  AudioState &s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.active) {
    s.cond.wait_until(lock, Clock::now() + kInactiveAcquireWait, [&] { return s.active || s.mix.empty(); });
  }
  if (s.mix.empty() || !s.active) return OV_SDL1_UNAVAILABLE;
  *buffer = s.mix.data();
  *length = static_cast<int32_t>(s.mix.size());
  return OV_SDL1_OK;
}

extern "C" int OVRenPySDL1HostSubmitAudioBuffer(void) {
  AudioState &s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.active) return OV_SDL1_OK;
  if (s.mix.empty()) return OV_SDL1_OUT_OF_ORDER;
  if (s.stream == nullptr && !OpenStreamLocked(s)) {
    s.cond.wait_for(lock, kFailedOpenWait);
    return OV_SDL1_OK;
  }
  ov_sdl1::ConvertSamples(s.spec, s.mix.data(), s.mix.size(), g_volume.load(std::memory_order_relaxed),
                          s.samples.data());
  AAudioStream *stream = s.stream;
  const int32_t channels = static_cast<int32_t>(s.spec.channels);
  const int32_t frames = static_cast<int32_t>(s.samples.size()) / channels;
  const int16_t *samples = s.samples.data();
  s.writing = true;
  s.stop_request = false;
  lock.unlock();

  // Open, close and deactivation wait for writing to clear, so stream and samples stay valid.
  int32_t written = 0;
  bool write_error = false;
  while (written < frames) {
    {
      std::lock_guard<std::mutex> check(s.mutex);
      if (s.stop_request) break;
    }
    const aaudio_result_t r = AAudioStream_write(stream, samples + written * channels, frames - written, kWriteTimeoutNs);
    if (r > 0) {
      written += r;
    } else {
      write_error = r < 0 && r != AAUDIO_ERROR_TIMEOUT;
      break;
    }
  }

  lock.lock();
  s.writing = false;
  s.cond.notify_all();
  if (write_error && s.stream == stream) StopStreamLocked(s, lock);
  return OV_SDL1_OK;
}

extern "C" void OVRenPySDL1HostWaitForAudioDrain(void) {
  AudioState &s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.stream == nullptr || !s.active) return;
  const int64_t target = AAudioStream_getFramesWritten(s.stream);
  const Clock::time_point deadline = Clock::now() + kDrainDeadline;
  while (s.stream != nullptr && s.active) {
    if (AAudioStream_getFramesRead(s.stream) >= target || Clock::now() >= deadline) break;
    s.cond.wait_for(lock, kDrainPoll);
  }
}

extern "C" void OVRenPySDL1HostCloseAudio(void) {
  AudioState &s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  StopStreamLocked(s, lock);
  s.mix.clear();
  s.mix.shrink_to_fit();
  s.samples.clear();
  s.samples.shrink_to_fit();
  s.cond.notify_all();
}

extern "C" int OVRenPySDL1HostHasAudio(void) {
  AudioState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.mix.empty() ? 0 : 1;
}

extern "C" void OVAndroidSDL1SetAudioActive(int active) {
  AudioState &s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  const bool now = active != 0;
  if (now == s.active) return;
  s.active = now;
  if (now) {
    if (!s.mix.empty() && s.stream == nullptr) OpenStreamLocked(s);  // a failure waits for the next submit
  } else {
    StopStreamLocked(s, lock);
  }
  s.cond.notify_all();
}

extern "C" void OVAndroidSDL1SetVolume(float volume) {
  const float stored = std::isfinite(volume) ? std::fmin(std::fmax(volume, 0.0f), 1.0f) : 1.0f;
  g_volume.store(stored, std::memory_order_relaxed);
}

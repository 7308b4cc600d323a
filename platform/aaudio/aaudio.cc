// Stand-in for Android's AAudio (libaaudio): output streams that play into a capture at their
// sample rate. A started stream's device takes frames from a 40 ms buffer as time passes, so a
// blocking write waits for room as on the device; stopped, held or closed streams take nothing.
#include <aaudio/AAudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "ov_platform/aaudio_control.h"

// Models playback without a thread of its own: Advance works out how many frames the elapsed time
// allows and moves them from a stream's pending queue to its capture. Calls that start, stop,
// close, write or query the played state run it first, so time is charged under the state that
// held until then. A builder collects settings, openStream turns them into a stream owned by
// g_streams, and later calls look the handle up there by address. Closed streams stay registered,
// so tests can read their counters and capture until a reset. The ov_platform_ functions inspect
// streams, inject failures and hold the device.
struct AAudioStreamBuilderStruct {
  int32_t direction = AAUDIO_DIRECTION_OUTPUT;
  int32_t format = 0;  // unspecified
  int32_t channel_count = 0;
  int32_t sample_rate = 0;
  int32_t performance_mode = AAUDIO_PERFORMANCE_MODE_NONE;
};

using Clock = std::chrono::steady_clock;

// Samples are interleaved 16-bit values, so pending and capture count samples while capacity and
// the info counters count frames. A stereo frame is two samples.
struct AAudioStreamStruct {
  OVPlatformAAudioStreamInfo info{};
  int64_t capacity_frames = 0;
  std::deque<int16_t> pending;  // written, not yet played
  std::vector<int16_t> capture;
  // Time up to this point is already accounted for.
  Clock::time_point last_tick;
  double carry = 0.0;  // fraction of a frame the device is owed
};

namespace {

// 8388608 samples, about 87 seconds of 48 kHz stereo. Later samples still play and count in
// frames_played but are not captured.
constexpr size_t kCaptureLimitSamples = 8u << 20;

// All stand-in state; g_mutex is a leaf lock, g_cond wakes blocked writers.
std::mutex g_mutex;
std::condition_variable g_cond;
// Keyed by serial, which only grows, so the last key is the newest stream. The unique_ptr keeps
// each address fixed while the map changes, and that address is the caller's handle.
std::map<int32_t, std::unique_ptr<AAudioStreamStruct>> g_streams;  // kept after close
int32_t g_next_serial = 1;
// A negative mode matches every performance mode. The count says how many of the next matching
// opens fail.
int32_t g_fail_open_mode = -1, g_fail_open_error = 0, g_fail_open_count = 0;
int32_t g_fail_start_error = 0, g_fail_start_count = 0;
int32_t g_fail_write_error = 0, g_fail_write_count = 0;
bool g_held = false;
int32_t g_writes_in_progress = 0;

// Compares addresses only, so a handle already erased by a reset is not dereferenced. Closed
// streams are found too, and callers check info.closed themselves. Needs g_mutex.
AAudioStreamStruct *Live(AAudioStream *stream) {
  for (auto &entry : g_streams) {
    if (entry.second.get() == stream) return entry.second.get();
  }
  return nullptr;
}

// Lets the device of s consume what the time since the last tick allows.
void Advance(AAudioStreamStruct &s, Clock::time_point now) {
  const double elapsed = std::chrono::duration<double>(now - s.last_tick).count();
  s.last_tick = now;
  // last_tick has already moved on, so time spent stopped or held is dropped and not played back
  // later in a burst.
  if (!s.info.started || s.info.closed || g_held) {
    s.carry = 0.0;
    return;
  }
  s.carry += elapsed * s.info.sample_rate;
  // Only whole frames play. At 8000 Hz, 1.3 ms is worth 10.4 frames: 10 are played and 0.4 is
  // carried, so frequent short ticks do not lose time.
  const int64_t owed = static_cast<int64_t>(s.carry);
  const int64_t channels = std::max(1, s.info.channel_count);
  const int64_t available = static_cast<int64_t>(s.pending.size()) / channels;
  const int64_t frames = std::min(owed, available);
  // After an underrun the debt is forgotten. With 100 frames owed and 30 queued, 30 play and the
  // carry becomes 0; otherwise the next write would be drained too fast.
  s.carry = frames < owed ? 0.0 : s.carry - static_cast<double>(frames);
  for (int64_t i = 0; i < frames * channels; ++i) {
    if (s.capture.size() < kCaptureLimitSamples) s.capture.push_back(s.pending.front());
    s.pending.pop_front();
  }
  s.info.frames_played += frames;
}

// The counter is passed by reference, so each call that returns true uses up one armed failure.
// Needs g_mutex.
bool TakeFailure(int32_t &count) {
  if (count <= 0) return false;
  --count;
  return true;
}

}  // namespace

// The caller owns the builder and gives it back through AAudioStreamBuilder_delete; opened streams
// do not depend on it.
extern "C" aaudio_result_t AAudio_createStreamBuilder(AAudioStreamBuilder **builder) {
  if (builder == nullptr) return AAUDIO_ERROR_NULL;
  *builder = new AAudioStreamBuilderStruct();
  return AAUDIO_OK;
}

extern "C" void AAudioStreamBuilder_setDirection(AAudioStreamBuilder *b, aaudio_direction_t v) { b->direction = v; }
extern "C" void AAudioStreamBuilder_setFormat(AAudioStreamBuilder *b, aaudio_format_t v) { b->format = v; }
extern "C" void AAudioStreamBuilder_setChannelCount(AAudioStreamBuilder *b, int32_t v) { b->channel_count = v; }
extern "C" void AAudioStreamBuilder_setSampleRate(AAudioStreamBuilder *b, int32_t v) { b->sample_rate = v; }
extern "C" void AAudioStreamBuilder_setPerformanceMode(AAudioStreamBuilder *b, aaudio_performance_mode_t v) {
  b->performance_mode = v;
}

extern "C" aaudio_result_t AAudioStreamBuilder_openStream(AAudioStreamBuilder *b, AAudioStream **stream) {
  if (b == nullptr || stream == nullptr) return AAUDIO_ERROR_NULL;
  *stream = nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  // The mode is tested before TakeFailure, so an open in another mode does not use up a failure.
  if ((g_fail_open_mode < 0 || g_fail_open_mode == b->performance_mode) && TakeFailure(g_fail_open_count)) {
    return g_fail_open_error;
  }
  // This stand-in plays only what the layer asks for: 16-bit output at a given rate.
  if (b->direction != AAUDIO_DIRECTION_OUTPUT || b->format != AAUDIO_FORMAT_PCM_I16 || b->channel_count < 1 ||
      b->channel_count > 8 || b->sample_rate < 8000 || b->sample_rate > 192000) {
    return AAUDIO_ERROR_ILLEGAL_ARGUMENT;
  }
  auto s = std::make_unique<AAudioStreamStruct>();
  // Taken after the checks, so refused opens leave no gap in the serials.
  s->info.serial = g_next_serial++;
  s->info.direction = b->direction;
  s->info.format = b->format;
  s->info.channel_count = b->channel_count;
  s->info.sample_rate = b->sample_rate;
  s->info.performance_mode = b->performance_mode;
  // Rate / 25 is 40 ms of frames: 1920 at 48000 Hz, 320 at 8000 Hz.
  s->capacity_frames = std::max<int64_t>(1, b->sample_rate / 25);
  s->last_tick = Clock::now();
  *stream = s.get();
  // The handle is stored before this line because s is empty after the move. The map takes
  // ownership, and closing does not free the stream.
  g_streams[s->info.serial] = std::move(s);
  return AAUDIO_OK;
}

extern "C" aaudio_result_t AAudioStreamBuilder_delete(AAudioStreamBuilder *b) {
  delete b;
  return AAUDIO_OK;
}

extern "C" aaudio_result_t AAudioStream_requestStart(AAudioStream *stream) {
  std::lock_guard<std::mutex> lock(g_mutex);
  AAudioStreamStruct *s = Live(stream);
  if (s == nullptr) return AAUDIO_ERROR_INVALID_HANDLE;
  // Counted before the failure checks, so tests also see refused attempts.
  ++s->info.start_calls;
  if (s->info.closed) return AAUDIO_ERROR_INVALID_STATE;
  if (TakeFailure(g_fail_start_count)) return g_fail_start_error;
  // Run while the stream still counts as stopped, which discards the idle time. Without it the
  // first drain would charge everything since the last tick.
  Advance(*s, Clock::now());
  s->info.started = 1;
  return AAUDIO_OK;
}

extern "C" aaudio_result_t AAudioStream_requestStop(AAudioStream *stream) {
  std::lock_guard<std::mutex> lock(g_mutex);
  AAudioStreamStruct *s = Live(stream);
  if (s == nullptr) return AAUDIO_ERROR_INVALID_HANDLE;
  ++s->info.stop_calls;
  // Plays what was due up to now. Frames still queued stay and go on playing after a restart.
  Advance(*s, Clock::now());
  s->info.started = 0;
  g_cond.notify_all();
  return AAUDIO_OK;
}

extern "C" aaudio_result_t AAudioStream_close(AAudioStream *stream) {
  std::lock_guard<std::mutex> lock(g_mutex);
  AAudioStreamStruct *s = Live(stream);
  if (s == nullptr) return AAUDIO_ERROR_INVALID_HANDLE;
  if (s->info.closed) return AAUDIO_ERROR_INVALID_STATE;
  Advance(*s, Clock::now());
  s->info.started = 0;
  s->info.closed = 1;
  s->pending.clear();
  // A blocked writer wakes, sees closed and returns. After a stop it wakes as well, but keeps
  // waiting for room until its deadline.
  g_cond.notify_all();
  return AAUDIO_OK;
}

extern "C" aaudio_result_t AAudioStream_write(AAudioStream *stream, const void *buffer, int32_t num_frames,
                                              int64_t timeout_ns) {
  std::unique_lock<std::mutex> lock(g_mutex);
  AAudioStreamStruct *s = Live(stream);
  if (s == nullptr) return AAUDIO_ERROR_INVALID_HANDLE;
  ++s->info.write_calls;
  if (s->info.closed) return AAUDIO_ERROR_INVALID_STATE;
  if (buffer == nullptr || num_frames < 0) return AAUDIO_ERROR_ILLEGAL_ARGUMENT;
  // An injected error comes before any sample is queued, so the frame counters do not change.
  if (TakeFailure(g_fail_write_count)) return g_fail_write_error;
  // Raised after the early returns, so each path that gets here also reaches the decrement below.
  ++g_writes_in_progress;
  const int16_t *samples = static_cast<const int16_t *>(buffer);
  const int64_t channels = s->info.channel_count;
  // A zero or negative timeout puts the deadline at now, which gives one pass: 4800 frames offered
  // to an empty 1920-frame buffer return 1920.
  const Clock::time_point deadline = Clock::now() + std::chrono::nanoseconds(std::max<int64_t>(0, timeout_ns));
  int64_t taken = 0;
  for (;;) {
    // No other thread drains the queue, so each pass has to do it before measuring the room.
    Advance(*s, Clock::now());
    const int64_t queued = static_cast<int64_t>(s->pending.size()) / channels;
    // In frames. With capacity 320, 200 queued and 50 left to write, room is min(120, 50) = 50.
    const int64_t room = std::min<int64_t>(s->capacity_frames - queued, num_frames - taken);
    if (room > 0) {
      s->pending.insert(s->pending.end(), samples + taken * channels, samples + (taken + room) * channels);
      taken += room;
      s->info.frames_written += room;
    }
    if (taken == num_frames || s->info.closed || Clock::now() >= deadline) break;
    // The device drains in real time: look again after about a millisecond.
    g_cond.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(1)));
  }
  --g_writes_in_progress;
  // A partial write returns its count even when time ran out; a timeout is reported only if
  // nothing fitted. A write of 0 frames returns 0.
  if (taken == 0 && num_frames > 0) return AAUDIO_ERROR_TIMEOUT;
  return static_cast<aaudio_result_t>(taken);
}

extern "C" int64_t AAudioStream_getFramesWritten(AAudioStream *stream) {
  std::lock_guard<std::mutex> lock(g_mutex);
  AAudioStreamStruct *s = Live(stream);
  return s ? s->info.frames_written : static_cast<int64_t>(AAUDIO_ERROR_INVALID_HANDLE);
}

extern "C" int64_t AAudioStream_getFramesRead(AAudioStream *stream) {
  std::lock_guard<std::mutex> lock(g_mutex);
  AAudioStreamStruct *s = Live(stream);
  if (s == nullptr) return AAUDIO_ERROR_INVALID_HANDLE;
  // Brings the count up to date, so a caller that just polls this function sees playback progress.
  Advance(*s, Clock::now());
  return s->info.frames_played;
}

// Open streams survive with their queue and counters, since their owners still hold the handles;
// only their capture is emptied. Serials are not restarted.
extern "C" void ov_platform_aaudio_reset(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_streams.begin(); it != g_streams.end();) {
    it = it->second->info.closed ? g_streams.erase(it) : std::next(it);
  }
  for (auto &entry : g_streams) {
    entry.second->capture.clear();
  }
  g_fail_open_count = g_fail_start_count = g_fail_write_count = 0;
  g_held = false;
}

extern "C" int32_t ov_platform_aaudio_stream_count(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int32_t>(g_streams.size());
}

// Serials start at 1, so 0 can mean that no stream is registered.
extern "C" int32_t ov_platform_aaudio_last_serial(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_streams.empty() ? 0 : g_streams.rbegin()->first;
}

extern "C" int ov_platform_aaudio_stream_info(int32_t serial, OVPlatformAAudioStreamInfo *info) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_streams.find(serial);
  if (it == g_streams.end() || info == nullptr) return -1;
  Advance(*it->second, Clock::now());
  *info = it->second->info;
  return 0;
}

// Returns the full number of captured samples, whatever max_samples is. A caller can pass null to
// learn the size and then call again with a buffer.
extern "C" size_t ov_platform_aaudio_captured(int32_t serial, int16_t *samples, size_t max_samples) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_streams.find(serial);
  if (it == g_streams.end()) return 0;
  Advance(*it->second, Clock::now());
  const std::vector<int16_t> &capture = it->second->capture;
  if (samples != nullptr) std::memcpy(samples, capture.data(), std::min(max_samples, capture.size()) * sizeof(int16_t));
  return capture.size();
}

extern "C" void ov_platform_aaudio_fail_open(int32_t performance_mode, int32_t error, int32_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fail_open_mode = performance_mode;
  g_fail_open_error = error;
  g_fail_open_count = count;
}

extern "C" void ov_platform_aaudio_fail_start(int32_t error, int32_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fail_start_error = error;
  g_fail_start_count = count;
}

extern "C" void ov_platform_aaudio_fail_write(int32_t error, int32_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fail_write_error = error;
  g_fail_write_count = count;
}

extern "C" void ov_platform_aaudio_hold_consumption(int held) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Must come before the switch. When a hold begins, frames due until now still play; when it
  // ends, the held time is discarded.
  for (auto &entry : g_streams) Advance(*entry.second, Clock::now());
  g_held = held != 0;
  g_cond.notify_all();
}

// A writer changes the counter under the lock and gives the lock up only while it waits, so a
// nonzero value seen here means that a write is blocked at that moment.
extern "C" int32_t ov_platform_aaudio_writes_in_progress(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_writes_in_progress;
}

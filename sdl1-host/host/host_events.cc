// The SDL 1.2 layer's host event queue: fixed-size records handed from the media backend (and
// stop requests from any thread) to the core's event pump, a gate that admits them only while the
// engine's main loop runs, the bridge's callbacks, and the lifecycle and audio policy.
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

#include "host/utf8_decode.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_host.h"

namespace {

// Process-wide input state, guarded by mutex. Lock order: this mutex, then the host audio's mutex
// (the audio activity is applied while it is held); the video mutex is never taken under it, and
// callbacks run only after it is released. Any thread may post (Java threads: stop requests,
// keep-audio, lifecycle type 7 through the window); the engine thread dequeues.
struct InputState {
  std::mutex mutex;
  OVAndroidSDL1HostCallbacks callbacks{};
  std::deque<HostEvent> queue;
  bool gate_open = false;
  bool keep_audio = false;
  // Three independent reasons for silence. They are kept apart so that ending one, such as an
  // interruption, does not cancel another that still holds.
  bool stopped = false, paused = false, muted = false;
};

InputState &state() {
  static InputState *s = new InputState();  // never destroyed: the core's threads may outlast it
  return *s;
}

// Kept outside the mutex: 1 while the text_input callback has accepted a begin that no end has
// followed.
std::atomic<uint8_t> g_text_input{0};

// Caller holds the mutex, so changes reach the audio side in the order they were made. With
// keep_audio set, only muted silences: a paused game gives active = 1, while without keep_audio
// the same state gives 0.
void ApplyAudioActivityLocked(const InputState &s) {
  const bool active = s.keep_audio ? !s.muted : !(s.stopped || s.paused || s.muted);
  OVAndroidSDL1SetAudioActive(active ? 1 : 0);
}

// Zeroes the whole record first, so the members a given type does not use reach the reader as 0
// rather than stack contents.
HostEvent NewRecord(uint32_t type) {
  HostEvent e;
  std::memset(&e, 0, sizeof e);
  e.size = OV_SDL1_HOST_EVENT_SIZE;
  e.type = type;
  return e;
}

// Caller holds the mutex. The gate is tested before anything else, so even a stop is refused while
// it is closed. Because stops skip the capacity test, the queue can grow past the limit, which is
// why that test uses >= and not ==.
int EnqueueLocked(InputState &s, const HostEvent &e) {
  if (!s.gate_open) return OV_SDL1_OUT_OF_ORDER;
  if (e.type == OV_SDL1_EVENT_QUIT) {
    s.queue.push_front(e);  // a stop is never refused for capacity
    return OV_SDL1_OK;
  }
  if (s.queue.size() >= OV_SDL1_EVENT_QUEUE_CAPACITY) return OV_SDL1_UNAVAILABLE;
  s.queue.push_back(e);
  return OV_SDL1_OK;
}

int Enqueue(const HostEvent &e) {
  InputState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return EnqueueLocked(s, e);
}

bool IsPointerKind(uint32_t kind) { return kind >= OV_RENPY_INPUT_POINTER_DOWN && kind <= OV_RENPY_INPUT_POINTER_CANCEL; }

bool InUnitRange(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

// Copies the pointer under the mutex and returns it for the caller to invoke after release.
// Invoking it with the lock held would deadlock if the callback posted an event, since the mutex
// is not recursive.
template <typename Fn>
Fn ReadCallback(Fn OVAndroidSDL1HostCallbacks::*slot) {
  InputState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.callbacks.*slot;
}

}  // namespace

extern "C" void OVAndroidSDL1BindCallbacks(const OVAndroidSDL1HostCallbacks *callbacks) {
  InputState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Null unbinds: every slot becomes null, and the callers below test for that before they call.
  if (callbacks == nullptr) {
    s.callbacks = OVAndroidSDL1HostCallbacks{};
  } else {
    std::memcpy(&s.callbacks, callbacks, sizeof s.callbacks);
  }
}

extern "C" int OVRenPySDL1HostEnqueueInput(const OVRenPyInputEventV1 *event) {
  if (event == nullptr || event->size < OV_RENPY_INPUT_EVENT_SIZE) return OV_SDL1_INVALID;
  // Only pointer kinds must have x and y within 0 to 1, both ends included; NaN and infinity fail
  // too. Other kinds pass with whatever coordinates they carry.
  if (IsPointerKind(event->type) && !(InUnitRange(event->x) && InUnitRange(event->y))) return OV_SDL1_INVALID;
  HostEvent e = NewRecord(OV_SDL1_EVENT_INPUT);
  std::memcpy(&e.input, event, sizeof e.input);
  return Enqueue(e);
}

extern "C" int OVRenPySDL1HostEnqueueExtendedInput(const OVRenPyExtendedInputEventV1 *event) {
  if (event == nullptr || event->size < OV_RENPY_EXTENDED_INPUT_EVENT_SIZE) return OV_SDL1_INVALID;
  HostEvent e = NewRecord(OV_SDL1_EVENT_EXTENDED);
  std::memcpy(&e.extended, event, sizeof e.extended);
  return Enqueue(e);
}

// Queues one record per code point, all or none. Decoding happens before the lock is taken, and a
// text never yields more code points than it has bytes, so the fixed array is large enough.
extern "C" int OVRenPySDL1HostEnqueueText(const uint8_t *text, uint32_t length) {
  if (text == nullptr || length > OV_SDL1_TEXT_BYTES_MAX) return OV_SDL1_INVALID;
  uint32_t code_points[OV_SDL1_TEXT_BYTES_MAX];
  size_t count = 0;
  if (!ov_sdl1::DecodeUtf8Strict(text, length, code_points, &count)) return OV_SDL1_INVALID;
  InputState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.gate_open) return OV_SDL1_OUT_OF_ORDER;
  // Room for the whole text is tested up front, under the same lock as the pushes, so a text is
  // never cut short and no other record lands inside it.
  if (s.queue.size() + count > OV_SDL1_EVENT_QUEUE_CAPACITY) return OV_SDL1_UNAVAILABLE;
  for (size_t i = 0; i < count; ++i) {
    HostEvent e = NewRecord(OV_SDL1_EVENT_TEXT);
    e.code_point = code_points[i];
    s.queue.push_back(e);
  }
  return OV_SDL1_OK;
}

// The record goes in before the wake, so a thread that wakes up can already find it. Unpausing and
// waking happen even when the gate refused the record; the result reports only the queueing.
extern "C" int OVRenPySDL1HostRequestStop(void) {
  const int result = Enqueue(NewRecord(OV_SDL1_EVENT_QUIT));
  OVAndroidSDL1SetPaused(0);
  OVAndroidSDL1WakeVideo();
  return result;
}

// Returns 1 with a record, 0 when the queue is empty and -1 for a null or undersized record. The
// caller must set size before the call; on 0 and -1 the output is left untouched.
extern "C" int OVRenPySDL1HostDequeueEvent(HostEvent *out) {
  if (out == nullptr || out->size < OV_SDL1_HOST_EVENT_SIZE) return -1;
  InputState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.queue.empty()) return 0;
  std::memcpy(out, &s.queue.front(), sizeof *out);
  s.queue.pop_front();
  return 1;
}

extern "C" void OVRenPySDL1HostServiceUIKit(void) {
  if (auto service = ReadCallback(&OVAndroidSDL1HostCallbacks::service)) service();
}

extern "C" void OVRenPySDL1HostReportFrameViewport(int width, int height, const int viewport[4]) {
  if (width <= 0 || height <= 0 || viewport == nullptr) return;
  if (auto report = ReadCallback(&OVAndroidSDL1HostCallbacks::frame_viewport)) {
    report(width, height, reinterpret_cast<const int32_t *>(viewport));
  }
}

extern "C" void OVRenPySDL1HostUpdateControllerCursor(int x, int y, int width, int height, int visible) {
  auto cursor = ReadCallback(&OVAndroidSDL1HostCallbacks::cursor);
  if (cursor == nullptr) return;
  // Dividing by width - 1 puts the last pixel at exactly 1: x = 639 of 640 gives 1.0. Widths below
  // 2 give 0, which avoids a division by zero.
  const float fx = width < 2 ? 0.0f : static_cast<float>(x) / static_cast<float>(width - 1);
  const float fy = height < 2 ? 0.0f : static_cast<float>(y) / static_cast<float>(height - 1);
  cursor(fx, fy, (visible != 0 && width > 0 && height > 0) ? 1 : 0);
}

extern "C" int OVRenPySDL1HostBeginTextInput(void) {
  auto text_input = ReadCallback(&OVAndroidSDL1HostCallbacks::text_input);
  // A missing callback and one that returns 0 both count as not active, and the caller gets
  // UNAVAILABLE.
  const bool on = text_input != nullptr && text_input(1) != 0;
  g_text_input.exchange(on ? 1 : 0);
  return on ? OV_SDL1_OK : OV_SDL1_UNAVAILABLE;
}

extern "C" void OVRenPySDL1HostEndTextInput(void) {
  // The exchange hands the old value to one caller only, so repeated or concurrent ends call the
  // callback once per successful begin.
  const uint8_t was = g_text_input.exchange(0);
  auto text_input = ReadCallback(&OVAndroidSDL1HostCallbacks::text_input);
  if (text_input != nullptr && was != 0) text_input(0);
}

extern "C" int OVRenPySDL1HostTextInputIsActive(void) { return g_text_input.load() != 0 ? 1 : 0; }

extern "C" int OVRenPySDL1HostBeginMainLoop(void) {
  InputState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.gate_open) return OV_SDL1_OUT_OF_ORDER;
  s.queue.clear();
  s.gate_open = true;
  return OV_SDL1_OK;
}

extern "C" int OVRenPySDL1HostEndMainLoop(void) {
  // Must come before the lock below: it reads the callback under the same mutex and would deadlock
  // inside that scope.
  OVRenPySDL1HostEndTextInput();
  {
    InputState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.gate_open = false;
    // Closing the gate and clearing under one lock leaves no gap in which a late record could
    // survive into the next main loop.
    s.queue.clear();
  }
  OVAndroidSDL1SetPaused(0);
  OVAndroidSDL1WakeVideo();
  return OV_SDL1_OK;
}

extern "C" void OVAndroidSDL1SetKeepAudioInBackground(int keep) {
  InputState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.keep_audio = keep != 0;
  ApplyAudioActivityLocked(s);
}

// Drops the pause, stop and mute states but leaves keep_audio as the host set it. With all three
// false the policy gives active in either mode, so 1 is passed directly.
extern "C" int OVRenPySDL1HostConfigureAudioPolicy(void) {
  InputState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.stopped = s.paused = s.muted = false;
  OVAndroidSDL1SetAudioActive(1);
  return OV_SDL1_OK;
}

extern "C" int OVRenPySDL1HostForwardLifecycle(uint32_t type, const OVRenPyLifecycleDetailsV1 *details) {
  if (details != nullptr && details->size < OV_RENPY_LIFECYCLE_DETAILS_SIZE) return OV_SDL1_INVALID;
  HostEvent e = NewRecord(OV_SDL1_EVENT_LIFECYCLE);
  e.lifecycle_type = type;
  if (details != nullptr) std::memcpy(&e.lifecycle_details, details, sizeof e.lifecycle_details);

  bool wake = false;
  bool paused = false;
  bool gate_open = false;
  {
    InputState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    switch (type) {
      case OV_RENPY_LIFECYCLE_STOP: s.stopped = true; wake = true; break;
      case OV_RENPY_LIFECYCLE_PAUSE: s.paused = true; wake = true; break;
      // Clears paused only. After a STOP, stopped still holds, so without keep_audio the sound
      // stays off until START, which clears both.
      case OV_RENPY_LIFECYCLE_RESUME: s.paused = false; wake = true; break;
      case OV_RENPY_LIFECYCLE_START: s.stopped = false; s.paused = false; wake = true; break;
      case OV_RENPY_LIFECYCLE_TERMINATE: s.paused = true; wake = true; break;
      case OV_RENPY_LIFECYCLE_SURFACE_CHANGED: wake = true; break;
      case OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN: s.muted = true; break;
      // Stays muted only when details are given without the resume flag; null details count as
      // permission to resume.
      case OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END: s.muted = details != nullptr && (details->value & OV_RENPY_LIFECYCLE_RESUME_AUDIO) == 0; break;
      case OV_RENPY_LIFECYCLE_AUDIO_OUTPUT_RESTART: s.muted = false; break;
      default: break;
    }
    ApplyAudioActivityLocked(s);
    // Copied out so that the video calls and the enqueue below run without the mutex; Enqueue
    // takes it again itself.
    paused = s.paused;
    gate_open = s.gate_open;
  }
  // TERMINATE sets paused to silence audio, yet video is told it is not paused. Other types pass
  // on the stored state, so a low-memory notice during a pause keeps video paused.
  OVAndroidSDL1SetPaused(paused && type != OV_RENPY_LIFECYCLE_TERMINATE ? 1 : 0);
  if (wake) OVAndroidSDL1WakeVideo();
  // The audio and pause effects above apply even with the gate closed; then the record is dropped
  // and the call still succeeds.
  return gate_open ? Enqueue(e) : OV_SDL1_OK;
}

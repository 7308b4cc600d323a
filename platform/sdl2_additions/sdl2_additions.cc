// Stand-in for the application's SDL 2 additions: records every call for tests.
#include "ov_platform/sdl2_additions.h"

#include <deque>
#include <mutex>

#include "ov_platform/sdl2_additions_control.h"

namespace {

struct Recorder {
  OVSDL2AdditionsState state{1.0f, 0, 0, 0, 0, 0};
  std::deque<OVSDL2AdditionRecord> calls;
  // Goes on counting when old records are dropped, so the first record's number tells how many are
  // gone: three calls past the limit, the log starts at 3.
  uint64_t next_sequence = 0;
};

// Written by whichever thread calls an addition (the bridge's Java threads, the engine thread),
// read by tests; guarded by g_mutex (a leaf lock).
std::mutex g_mutex;
Recorder g_recorder;

// The caller must hold g_mutex, so that the number, the record and the state change form one step.
void Record(int call, float volume, int flag) {
  // Makes room before adding, so the log never grows past its limit.
  if (g_recorder.calls.size() == OV_SDL2_ADDITIONS_LOG_MAX) g_recorder.calls.pop_front();
  g_recorder.calls.push_back(OVSDL2AdditionRecord{g_recorder.next_sequence++, call, volume, flag});
}

}  // namespace

extern "C" void SDLCALL SDL_OVRenPySetAudioVolume(float volume) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recorder.state.volume = volume;
  ++g_recorder.state.volume_calls;
  Record(OV_SDL2_CALL_SET_AUDIO_VOLUME, volume, 0);
}

extern "C" void SDLCALL SDL_OVRenPySetKeepAudioInBackground(SDL_bool keep) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recorder.state.keep_in_background = keep;
  ++g_recorder.state.keep_calls;
  Record(OV_SDL2_CALL_SET_KEEP_AUDIO_IN_BACKGROUND, 0.0f, keep);
}

extern "C" void SDLCALL SDL_OVRenPySetAudioInterrupted(int interrupted) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recorder.state.interrupted = interrupted;
  ++g_recorder.state.interrupted_calls;
  Record(OV_SDL2_CALL_SET_AUDIO_INTERRUPTED, 0.0f, interrupted);
}

extern "C" void ov_sdl2_additions_state(OVSDL2AdditionsState *out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *out = g_recorder.state;
}

extern "C" size_t ov_sdl2_additions_calls(OVSDL2AdditionRecord *out, size_t capacity) {
  std::lock_guard<std::mutex> lock(g_mutex);
  size_t copied = 0;
  for (const OVSDL2AdditionRecord &record : g_recorder.calls) {
    // With a capacity of 0 nothing is written to out, so the call can be used just to ask for the
    // size.
    if (copied == capacity) break;
    out[copied++] = record;
  }
  // The number of records kept, not copied: an answer above capacity means the newest ones were
  // left out.
  return g_recorder.calls.size();
}

extern "C" void ov_sdl2_additions_reset(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Numbering starts again at 0 along with the values, the counts and the log.
  g_recorder = Recorder{};
}

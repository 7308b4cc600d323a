// Lifecycle events onto SDL and audio interruptions onto the SDL 2 build and its audio devices.
#include "ov_platform/sdl2_additions_control.h"
#include "ov_renpy/runtime_codes.h"
#include "sdl2_backend_fixture.h"

namespace sdl2_test {
namespace {

// Adds one audio device and a view of the recorded interruption calls, so a test can compare what
// SDL's device does with what the backend told the SDL build.
class Sdl2Lifecycle : public Sdl2BackendTest {
 protected:
  // SDL audio on its dummy driver with one open, playing device.
  void open_audio() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    // No callback is set, so SDL opens the device in queue mode and no audio function has to be
    // supplied. A null name picks the default output, and the zero for allowed changes keeps the
    // requested format.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    // SDL returns 0 on failure and reserves 1 for the older SDL_OpenAudio device, so a device
    // opened this way has an id of 2 or more.
    ASSERT_GE(device, 2u) << SDL_GetError();
    // SDL opens devices paused. Without this call a later PAUSED status would prove nothing about
    // the interruption.
    SDL_PauseAudioDevice(device, 0);
  }
  // Filters the recorded calls down to the interruption flags, in call order: 1 when an
  // interruption is set, 0 when it is cleared. The list is cumulative, so expectations spell out
  // the history and not just the newest call.
  static std::vector<int> interrupted_calls() {
    std::vector<int> flags;
    for (const OVSDL2AdditionRecord &r : ov_platform::SDL2AdditionCalls())
      if (r.call == OV_SDL2_CALL_SET_AUDIO_INTERRUPTED) flags.push_back(r.flag);
    return flags;
  }
  // Builds a details record with its size filled in, which the backend checks. The sequence number
  // travels in the detail field; value 1 on an end event asks for playback to resume.
  static OVRenPyLifecycleDetailsV1 details(uint64_t sequence, uint32_t value = 0) {
    OVRenPyLifecycleDetailsV1 d{};
    d.size = sizeof d;
    d.value = value;
    d.detail = sequence;
    return d;
  }
  SDL_AudioDeviceID device = 0;
};

TEST_F(Sdl2Lifecycle, InterruptionsPauseAndResumeByTheirSequence) {
  start();
  open_audio();
  // Type 8 begins an interruption, 9 ends it and 10 restarts the output. An end numbered 4 does
  // not match the open interruption 5, so nothing changes, and a restart is held back meanwhile.
  // End 5 with value 1 resumes and records a 0. After a begin without details, end 6 is accepted,
  // but with value 0 it records nothing and leaves the device paused; the restart that follows
  // records the 0 and plays.
  struct Step {
    const char *name;
    uint32_t type;
    bool with_details;
    uint64_t sequence;
    uint32_t value;
    SDL_AudioStatus status_after;
    std::vector<int> calls_after;
  } steps[] = {
      {"begin 5", 8, true, 5, 0, SDL_AUDIO_PAUSED, {1}},
      {"end of another interruption", 9, true, 4, 1, SDL_AUDIO_PAUSED, {1}},
      {"restart while interrupted", 10, false, 0, 0, SDL_AUDIO_PAUSED, {1}},
      {"end 5 with resume", 9, true, 5, 1, SDL_AUDIO_PLAYING, {1, 0}},
      {"restart", 10, false, 0, 0, SDL_AUDIO_PLAYING, {1, 0, 0}},
      {"begin without details", 8, false, 0, 0, SDL_AUDIO_PAUSED, {1, 0, 0, 1}},
      {"end 6 without resume", 9, true, 6, 0, SDL_AUDIO_PAUSED, {1, 0, 0, 1}},
      {"restart after it resumes", 10, false, 0, 0, SDL_AUDIO_PLAYING, {1, 0, 0, 1, 0}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    OVRenPyLifecycleDetailsV1 d = details(s.sequence, s.value);
    ASSERT_EQ(lifecycle(s.type, s.with_details ? &d : nullptr), 0);
    // Both sides are checked after each step, because a held-back event must change neither the
    // device nor the call list.
    EXPECT_EQ(SDL_GetAudioDeviceStatus(device), s.status_after);
    EXPECT_EQ(interrupted_calls(), s.calls_after);
  }
}

// An interruption and an output restart give back only what they took: a device the engine had
// paused itself stays paused through both.
TEST_F(Sdl2Lifecycle, ADeviceTheEnginePausedStaysPaused) {
  start();
  open_audio();
  // In the first three rows the engine's own pause came first, so neither the resume nor the
  // restart may undo it. From the fourth row the device was playing when the interruption began,
  // so the pause is the host's to give back: at once when the end asks for resume, or at the next
  // restart when it does not.
  struct Step {
    const char *name;
    int engine_pause;  // -1: the engine leaves the device alone; else SDL_PauseAudioDevice's value
    uint32_t type;
    uint64_t sequence;
    uint32_t value;
    SDL_AudioStatus after;
  } steps[] = {
      {"the engine pauses, an interruption begins", 1, 8, 3, 0, SDL_AUDIO_PAUSED},
      {"it ends with resume", -1, 9, 3, 1, SDL_AUDIO_PAUSED},
      {"output restart", -1, 10, 0, 0, SDL_AUDIO_PAUSED},
      {"the engine resumes, an interruption begins", 0, 8, 4, 0, SDL_AUDIO_PAUSED},
      {"it ends with resume: the host paused this one", -1, 9, 4, 1, SDL_AUDIO_PLAYING},
      {"an interruption begins again", -1, 8, 5, 0, SDL_AUDIO_PAUSED},
      {"it ends without resume", -1, 9, 5, 0, SDL_AUDIO_PAUSED},
      {"an output restart gives it back", -1, 10, 0, 0, SDL_AUDIO_PLAYING},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    // The engine's change has to come before the lifecycle event, since the backend's later
    // behaviour depends on how it finds the device. SDL's pause is a flag and not a count, so a
    // single 0 undoes the earlier 1.
    if (step.engine_pause >= 0) SDL_PauseAudioDevice(device, step.engine_pause);
    OVRenPyLifecycleDetailsV1 d = details(step.sequence, step.value);
    ASSERT_EQ(lifecycle(step.type, step.type == 10 ? nullptr : &d), 0);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(device), step.after);
  }
}

// Without details an end carries no request to resume. The device therefore stays paused and no 0
// is recorded until the restart.
TEST_F(Sdl2Lifecycle, EndWithoutDetailsOnlyClearsTheInterruption) {
  start();
  open_audio();
  ASSERT_EQ(lifecycle(8), 0);
  ASSERT_EQ(lifecycle(9), 0);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_PAUSED);
  EXPECT_EQ(interrupted_calls(), std::vector<int>{1});
  ASSERT_EQ(lifecycle(10), 0) << "no longer interrupted: the restart runs";
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_PLAYING);
}

TEST_F(Sdl2Lifecycle, ASessionEndingMidInterruptionLeavesTheNextOneUninterrupted) {
  start();
  OVRenPyLifecycleDetailsV1 d = details(3);
  ASSERT_EQ(lifecycle(8, &d), 0);
  // The session ends while interruption 3 is still open and no end event has arrived. Leaving the
  // main loop must itself record the 0, or the interrupted flag would carry over into the next
  // session.
  ASSERT_EQ(backend->end_main_loop(fake_runtime(), 0), 0);
  EXPECT_EQ(interrupted_calls(), (std::vector<int>{1, 0}));
  // Reads the flag from the SDL build itself, as a second check beside the recorded calls.
  OVSDL2AdditionsState state;
  ov_sdl2_additions_state(&state);
  EXPECT_EQ(state.interrupted, 0);

  start();  // the next session
  // The device is opened after the first interruption is over, so its status reflects the second
  // session alone.
  open_audio();
  ASSERT_EQ(lifecycle(10), 0);
  // The first two entries come from the earlier session, because the record continues across
  // start(). The last 0 is the restart's.
  EXPECT_EQ(interrupted_calls(), (std::vector<int>{1, 0, 0})) << "a restart is not held back";
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_PLAYING);
}

TEST_F(Sdl2Lifecycle, EventsAndResetsByType) {
  start();
  ASSERT_EQ(send_key(OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_LSHIFT), 0);
  // Discards the shift press and start-up events, leaving the queue to what the pause pushes.
  take({});
  ASSERT_EQ(lifecycle(OV_RENPY_LIFECYCLE_PAUSE), 0);
  EXPECT_EQ(SDL_GetModState(), KMOD_NONE) << "a pause releases held modifiers";
  std::vector<SDL_Event> released = take({SDL_KEYUP});
  ASSERT_EQ(released.size(), 1u) << "the engine hears the modifier go up";
  EXPECT_EQ(released[0].key.keysym.scancode, SDL_SCANCODE_LSHIFT);
  // The release event already shows the state without the modifier, as an ordinary key-up would.
  EXPECT_EQ(released[0].key.keysym.mod, KMOD_NONE);
  // These types are accepted, yet they push no key release, low-memory or quit event.
  for (uint32_t type : {3u, 4u, 7u}) EXPECT_EQ(lifecycle(type), 0) << type;
  EXPECT_TRUE(take({SDL_KEYUP, SDL_APP_LOWMEMORY, SDL_QUIT}).empty());
  ASSERT_EQ(lifecycle(OV_RENPY_LIFECYCLE_LOW_MEMORY), 0);
  ASSERT_EQ(lifecycle(OV_RENPY_LIFECYCLE_TERMINATE), 0);
  // Both events were left queued and are taken together, which also checks that they keep the
  // order in which they were sent.
  std::vector<SDL_Event> pushed = take({SDL_APP_LOWMEMORY, SDL_QUIT});
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[0].type, static_cast<Uint32>(SDL_APP_LOWMEMORY));
  EXPECT_EQ(pushed[1].type, static_cast<Uint32>(SDL_QUIT));
  // Just outside the accepted range: type 10 is valid in the tests above, while 0 and 11 are
  // refused.
  for (uint32_t type : {0u, 11u}) EXPECT_EQ(lifecycle(type), OV_RENPY_STATUS_INVALID) << type;
  OVRenPyLifecycleDetailsV1 short_details = details(1);
  // A record that claims fewer bytes than it needs is refused, even though its other fields are
  // filled in.
  short_details.size = 15;
  EXPECT_EQ(lifecycle(8, &short_details), OV_RENPY_STATUS_INVALID);
  // A call from another thread is refused by status, and the next check shows that it leaves no
  // quit event behind.
  EXPECT_EQ(off_main([&] { return lifecycle(6); }), OV_RENPY_STATUS_NOT_MAIN_THREAD);
  EXPECT_TRUE(take({SDL_QUIT}).empty());
}

// Every reset releases in the engine what the host holds: the engine sees the button or key go up
// (a touch included), and nothing stays down for the next input.
TEST_F(Sdl2Lifecycle, ResetsReleaseEverythingHeld) {
  // The ways an input can be held. In kTouchAndExtendedButton1 two sources hold the same SDL
  // button, which must still give a single release.
  enum Hold { kTouch, kTouchAndExtendedButton1, kExtendedButton2, kKey, kModifier };
  // The routes to a reset. The first three are messages to the backend with a status to check; the
  // last calls the release function directly.
  enum Reset { kExtendedReset, kPauseStep, kStopStep, kInitRecordReset };
  struct Row {
    const char *name;
    Hold hold;
    Reset reset;
    Uint32 released_type;
    int released;  // button or scancode
  } rows[] = {
      {"touch, extended reset", kTouch, kExtendedReset, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT},
      {"touch and extended button 1, extended reset", kTouchAndExtendedButton1, kExtendedReset, SDL_MOUSEBUTTONUP,
       SDL_BUTTON_LEFT},
      {"extended button 2, extended reset", kExtendedButton2, kExtendedReset, SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE},
      {"key, extended reset", kKey, kExtendedReset, SDL_KEYUP, SDL_SCANCODE_A},
      {"modifier, extended reset", kModifier, kExtendedReset, SDL_KEYUP, SDL_SCANCODE_RCTRL},
      {"touch, pause step", kTouch, kPauseStep, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT},
      {"extended button 2, stop step", kExtendedButton2, kStopStep, SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE},
      {"modifier, pause step", kModifier, kPauseStep, SDL_KEYUP, SDL_SCANCODE_RCTRL},
      {"key, the init record's reset", kKey, kInitRecordReset, SDL_KEYUP, SDL_SCANCODE_A},
      {"touch, the init record's reset", kTouch, kInitRecordReset, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT},
  };
  // One session serves the whole table, so anything a row leaves held would show up as an extra
  // release in a later row.
  start();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    switch (row.hold) {
      case kTouch: ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f), 0); break;
      case kTouchAndExtendedButton1:
        ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.5f, 0.5f), 0);
        ASSERT_EQ(send_extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 1, 1.0f), 0);
        break;
      case kExtendedButton2: ASSERT_EQ(send_extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 2, 1.0f), 0); break;
      case kKey: ASSERT_EQ(send_key(OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_A), 0); break;
      case kModifier: ASSERT_EQ(send_key(OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_RCTRL), 0); break;
    }
    // Removes the press and its motion, so what is read after the reset was pushed by the reset.
    take({});
    switch (row.reset) {
      case kExtendedReset: ASSERT_EQ(send_extended(OV_RENPY_EXT_RESET_INPUT), 0); break;
      case kPauseStep: ASSERT_EQ(lifecycle(OV_RENPY_LIFECYCLE_PAUSE), 0); break;
      case kStopStep: ASSERT_EQ(lifecycle(OV_RENPY_LIFECYCLE_STOP), 0); break;
      case kInitRecordReset: sdl2_backend_release_held_input(); break;
    }
    std::vector<SDL_Event> released = take({SDL_MOUSEBUTTONUP, SDL_KEYUP});
    // Exactly one release is expected, also where touch and extended button 1 overlap.
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].type, row.released_type);
    // SDL_Event is a union, so the type decides whether the key or the button member may be read.
    if (row.released_type == SDL_KEYUP) {
      EXPECT_EQ(released[0].key.keysym.scancode, row.released);
      EXPECT_EQ(released[0].key.keysym.mod, KMOD_NONE);
    } else {
      EXPECT_EQ(released[0].button.button, row.released);
    }
    EXPECT_EQ(SDL_GetModState(), KMOD_NONE);
    // Nothing is left held: the same input starts afresh and a further reset releases nothing.
    ASSERT_EQ(send_extended(OV_RENPY_EXT_RESET_INPUT), 0);
    EXPECT_TRUE(take({SDL_MOUSEBUTTONUP, SDL_KEYUP}).empty());
    // A new touch must be accepted after the reset, and its release leaves the pointer up for the
    // next row.
    ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.25f, 0.25f), 0);
    ASSERT_EQ(send_pointer(OV_RENPY_INPUT_POINTER_UP, 0.25f, 0.25f), 0);
    take({});
  }
}

}  // namespace
}  // namespace sdl2_test

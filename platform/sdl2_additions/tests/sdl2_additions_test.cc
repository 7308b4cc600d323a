// The SDL 2 additions stand-in: last values, counts and the call log, also from several threads.
#include "ov_platform/sdl2_additions.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ov_platform/sdl2_additions_control.h"

namespace {

// Nothing is reset first, so this holds only while no addition has been called earlier in the
// process.
TEST(SDL2AdditionsTest, StartsAtFullVolumeWithNothingCalled) {
  OVSDL2AdditionsState state;
  ov_sdl2_additions_state(&state);
  EXPECT_EQ(state.volume, 1.0f);
  EXPECT_EQ(state.keep_in_background, 0);
  EXPECT_EQ(state.interrupted, 0);
  EXPECT_EQ(state.volume_calls + state.keep_calls + state.interrupted_calls, 0u);
  EXPECT_TRUE(ov_platform::SDL2AdditionCalls().empty());
}

TEST(SDL2AdditionsTest, RecordsEveryCallInOrderWithItsArgument) {
  SDL_OVRenPySetKeepAudioInBackground(SDL_TRUE);
  SDL_OVRenPySetAudioVolume(0.25f);
  SDL_OVRenPySetAudioInterrupted(1);
  SDL_OVRenPySetAudioInterrupted(0);
  // Ends on 0, which differs from both the earlier 0.25 and the starting 1, so the state check
  // below can tell the last value from either.
  SDL_OVRenPySetAudioVolume(0.0f);

  // A volume call leaves flag at 0 and a flag call leaves volume at 0.
  const OVSDL2AdditionRecord expected[] = {
      {0, OV_SDL2_CALL_SET_KEEP_AUDIO_IN_BACKGROUND, 0.0f, 1},
      {1, OV_SDL2_CALL_SET_AUDIO_VOLUME, 0.25f, 0},
      {2, OV_SDL2_CALL_SET_AUDIO_INTERRUPTED, 0.0f, 1},
      {3, OV_SDL2_CALL_SET_AUDIO_INTERRUPTED, 0.0f, 0},
      {4, OV_SDL2_CALL_SET_AUDIO_VOLUME, 0.0f, 0},
  };
  std::vector<OVSDL2AdditionRecord> calls = ov_platform::SDL2AdditionCalls();
  // Has to stop the test on a mismatch, since the loop indexes expected by the size of calls.
  ASSERT_EQ(calls.size(), std::size(expected));
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].sequence, expected[i].sequence);
    EXPECT_EQ(calls[i].call, expected[i].call);
    EXPECT_EQ(calls[i].volume, expected[i].volume);
    EXPECT_EQ(calls[i].flag, expected[i].flag);
  }

  OVSDL2AdditionsState state;
  ov_sdl2_additions_state(&state);
  EXPECT_EQ(state.volume, 0.0f);
  EXPECT_EQ(state.keep_in_background, 1);
  EXPECT_EQ(state.interrupted, 0);
  EXPECT_EQ(state.volume_calls, 2u);
  EXPECT_EQ(state.keep_calls, 1u);
  EXPECT_EQ(state.interrupted_calls, 2u);

  // The same state is read again after the reset, so values left from the calls above would show.
  ov_sdl2_additions_reset();
  ov_sdl2_additions_state(&state);
  EXPECT_EQ(state.volume, 1.0f);
  EXPECT_EQ(state.keep_in_background, 0);
  EXPECT_EQ(state.volume_calls, 0u);
  EXPECT_TRUE(ov_platform::SDL2AdditionCalls().empty());
}

TEST(SDL2AdditionsTest, ACallerBufferGetsTheOldestAndTheCountOfAll) {
  for (int i = 0; i < 5; ++i) SDL_OVRenPySetAudioInterrupted(i);
  OVSDL2AdditionRecord two[2];
  // Five calls carry the flags 0 to 4; the two slots take 0 and 1, and the answer 5 shows that
  // three more are waiting.
  EXPECT_EQ(ov_sdl2_additions_calls(two, 2), 5u);
  EXPECT_EQ(two[0].flag, 0);
  EXPECT_EQ(two[1].flag, 1);
}

TEST(SDL2AdditionsTest, CallsFromSeveralThreadsAreAllCounted) {
  constexpr int kThreads = 6;
  constexpr int kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Threads 0, 2 and 4 set the volume and 1, 3 and 5 the keep flag, so each kind gets 3 *
        // 500 = 1500 calls.
        if (t % 2 == 0) {
          SDL_OVRenPySetAudioVolume(static_cast<float>(i) / kPerThread);
        } else {
          SDL_OVRenPySetKeepAudioInBackground(i % 2 ? SDL_TRUE : SDL_FALSE);
        }
      }
    });
  }
  // Every call has to be finished before the counts are read.
  for (std::thread &thread : threads) thread.join();

  OVSDL2AdditionsState state;
  ov_sdl2_additions_state(&state);
  // Which value was set last depends on timing, so only the counts are compared.
  EXPECT_EQ(state.volume_calls, static_cast<uint64_t>(kThreads / 2 * kPerThread));
  EXPECT_EQ(state.keep_calls, static_cast<uint64_t>(kThreads / 2 * kPerThread));
  std::vector<OVSDL2AdditionRecord> calls = ov_platform::SDL2AdditionCalls();
  // All 3000 records must still be there, so the log limit may not be lower than that.
  ASSERT_EQ(calls.size(), static_cast<size_t>(kThreads * kPerThread));
  // Numbers equal to positions show that numbering and appending happen as one step: no gap, no
  // duplicate, no swap. ASSERT stops at the first mismatch rather than reporting thousands.
  for (size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i].sequence, i);
}

}  // namespace

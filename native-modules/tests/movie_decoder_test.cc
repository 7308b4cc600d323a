// The set's movie decoder on clips FFmpeg writes: what it decodes, and that a close returns only
// when nothing of the stream is left: no decode thread, no resources, no record.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "expected_sets.h"
#include "movie_clip.h"
#include "ov_renpy_modules/stand_in_movie_decoder.h"
#include "ov_renpy_modules/stand_in_sound_core.h"

namespace {

#define DECODER_SUITE OV_ABI_SUITE(MovieDecoder)
#define CLOSE_SUITE OV_ABI_SUITE(MovieClose)

OvStandInMovieDecoderCalls Calls() { return ov_stand_in_movie_decoder_calls(); }

// Polls once a millisecond and has no time limit of its own, so done must be a condition that
// surely comes true.
template <typename Done>
void AwaitDecoder(Done done) {
  while (!done()) SDL_Delay(1);
}

// Compares with the number of opens and not with fixed counts, so it holds after any number of
// streams, provided each of them has been closed.
void ExpectNothingLeft(const OvStandInMovieDecoderCalls &calls) {
  EXPECT_EQ(calls.threads_running, 0);
  EXPECT_EQ(calls.deferred, 0);
  EXPECT_EQ(calls.deallocations, calls.opens);
  EXPECT_EQ(calls.records_freed, calls.opens);
}

// The out sizes are those expected of the surfaces, after the limit has been applied to the clip's
// own size.
struct PlayCase {
  const char *name;
  const char *limit; // null: unset
  int width, height;
  int out_width, out_height;
};

void PrintTo(const PlayCase &c, std::ostream *os) { *os << c.name; }

class DECODER_SUITE : public testing::TestWithParam<PlayCase> {};

TEST_P(DECODER_SUITE, PlaysEveryFrameAndTheAudioOfAClip) {
  const PlayCase &c = GetParam();
  // Set before the decoder is initialised and the stream opened; a null limit leaves the
  // environment untouched.
  if (c.limit != nullptr) setenv("ORVALE_RENPY_MOVIE_FRAME_LIMIT", c.limit, 1);
  ClipRecipe recipe;
  recipe.width = c.width;
  recipe.height = c.height;
  recipe.frames = 4;
  recipe.audio_seconds = 0.5;
  media_init(44100, 0, 0);
  MediaState *ms = media_open(ClipReader(MakeClip(recipe)), "clip.nut");
  ASSERT_NE(ms, nullptr);
  media_want_video(ms, 1);
  media_start(ms);
  int frames = 0;
  long audio_bytes = 0;
  Uint8 audio[4096];
  // Video and audio are both drained on every pass, because a decode thread whose buffers are full
  // waits for room and would never finish.
  AwaitDecoder([&] {
    while (SDL_Surface *surface = media_read_video(ms)) {
      ++frames;
      EXPECT_EQ(surface->w, c.out_width);
      EXPECT_EQ(surface->h, c.out_height);
      // Dark left half, light right half (RGBA bytes).
      const Uint8 *row = static_cast<const Uint8 *>(surface->pixels) + (surface->h / 2) * surface->pitch;
      // Compares the second byte of two pixels in the middle row, at a quarter and three quarters
      // of the width: for 160 pixels, pixels 40 and 120, bytes 161 and 481. The margin of 40
      // leaves room for colour conversion and scaling.
      EXPECT_LT(row[4 * (surface->w / 4) + 1] + 40, row[4 * (3 * surface->w / 4) + 1]);
      SDL_FreeSurface(surface);
    }
    for (int n; (n = media_read_audio(ms, audio, sizeof audio)) > 0;) audio_bytes += n;
    return media_done(ms) != 0;
  });
  EXPECT_EQ(frames, recipe.frames);
  // Half a second at 44100 Hz is 22050 samples, each with two channels of two bytes: 88200 bytes.
  EXPECT_EQ(audio_bytes, 22050 * 4);
  media_close(ms);
  ExpectNothingLeft(Calls());
}

// The limited case keeps the aspect ratio: fitting 160x120 into 32x32 scales by 32 / 160 = 0.2,
// which gives 32x24.
const PlayCase kPlayCases[] = {
    {"WithoutLimit", nullptr, 160, 120, 160, 120},
    {"LimitedFrames", "32x32", 160, 120, 32, 24},
};

INSTANTIATE_TEST_SUITE_P(Clips, DECODER_SUITE, testing::ValuesIn(kPlayCases),
                         [](const testing::TestParamInfo<PlayCase> &info) { return info.param.name; });

TEST(CLOSE_SUITE, AStreamWithoutADecodeThreadIsFreedAtOnce) {
  media_close(nullptr);
  EXPECT_EQ(Calls().opens, 0);
  const std::vector<uint8_t> clip = MakeClip(ClipRecipe{});
  for (bool start_fails : {false, true}) {
    SCOPED_TRACE(start_fails ? "thread start failed" : "never started");
    ReadGate gate;
    MediaState *ms = media_open(ClipReader(clip, &gate), "clip.nut");
    ASSERT_NE(ms, nullptr);
    if (start_fails) {
      // Armed directly before media_start, so that it is this stream's thread that fails to start.
      ov_stand_in_movie_decoder_fail_next_thread_start();
      media_start(ms);
    }
    media_close(ms);
    EXPECT_EQ(gate.reader_closes, 1);
    ExpectNothingLeft(Calls());
  }
  // A failed start must not count as a started thread, so this stays zero after both rounds.
  EXPECT_EQ(Calls().threads_started, 0);
}

TEST(CLOSE_SUITE, ReturnsOnlyAfterTheDecodeThreadFinishedItsStepAndEnded) {
  ClipRecipe recipe;
  recipe.width = 320;
  recipe.height = 240;
  recipe.frames = 12; // far more than the decoder reads ahead
  recipe.audio_seconds = 0;
  ReadGate gate;
  MediaState *ms = media_open(ClipReader(MakeClip(recipe), &gate), "clip.nut");
  ASSERT_NE(ms, nullptr);
  media_want_video(ms, 1);
  media_start(ms);
  // A decoded frame proves that the thread is running before the gate is closed on it.
  AwaitDecoder([&] { return Calls().video_frames > 0; });
  // Hold the decode thread inside a read, mid-step.
  gate.Close();
  // Taking frames out makes room, so the decoder has to read again and runs into the gate. Without
  // this it could sit with full buffers and never reach it.
  AwaitDecoder([&] {
    if (SDL_Surface *surface = media_read_video(ms)) SDL_FreeSurface(surface);
    return gate.Waiting();
  });

  std::atomic<bool> returned{false};
  OvStandInMovieDecoderCalls at_return{};
  int reads_finished_at_return = -1, reader_closes_at_return = -1;
  // The counts are copied on this thread right after the close returns, so they show the state at
  // that moment. The plain variables are read only after the join.
  std::thread closer([&] {
    media_close(ms);
    at_return = Calls();
    reads_finished_at_return = gate.passed_after_wait;
    reader_closes_at_return = gate.reader_closes;
    returned = true;
  });
  // Seeing the quit request proves that the other thread is inside media_close. The stream can
  // still be asked, because its decode thread is held at the gate.
  AwaitDecoder([&] { return ov_stand_in_movie_quit_requested(ms) != 0; });
  // The thread cannot end while its read waits: a close that did not wait would be back already
  // or soon, and the record would be freed under the read.
  EXPECT_FALSE(returned);
  EXPECT_EQ(Calls().threads_running, 1);
  gate.Open();
  closer.join();
  // The gate counts each read after Open too, so exactly 1 means the held read finished and the
  // thread ended without starting another.
  EXPECT_EQ(reads_finished_at_return, 1);
  EXPECT_EQ(reader_closes_at_return, 1);
  ExpectNothingLeft(at_return);
}

TEST(CLOSE_SUITE, FreesStreamsTheEnginesOwnCloseLeftOnTheDeferredList) {
  const std::vector<uint8_t> clip = MakeClip(ClipRecipe{});
  MediaState *kept = media_open(ClipReader(clip), "kept.nut");
  MediaState *left = media_open(ClipReader(clip), "left.nut");
  media_start(kept);
  media_start(left);
  // The engine's own close returns without freeing; the stream appears on the deferred list later,
  // hence the wait. The one thread still running then is that of the kept stream.
  ov_renpy_upstream_media_close(left);
  AwaitDecoder([] { return Calls().deferred == 1; });
  EXPECT_EQ(Calls().records_freed, 0) << "the engine's close waited for nothing and freed nothing";
  EXPECT_EQ(Calls().threads_running, 1);
  // Closing one stream must also empty the deferred list, so both records are gone although only
  // this one was passed in.
  media_close(kept);
  ExpectNothingLeft(Calls());
  EXPECT_EQ(Calls().records_freed, 2);
}

TEST(CLOSE_SUITE, TheSetsTeardownClosesEveryPlayingStream) {
  ClipRecipe recipe;
  // A zero width leaves out the video stream, so each clip is audio only.
  recipe.width = 0;
  recipe.audio_seconds = 3; // more than the decoder buffers: its threads wait for room
  const std::vector<uint8_t> clip = MakeClip(recipe);
  RPS_init(44100, 2, 1024, 0, 0, 0);
  ASSERT_EQ(RPS_play(0, ClipReader(clip), "first.nut"), 0);
  ASSERT_EQ(RPS_play(1, ClipReader(clip), "second.nut"), 0);
  // Channel 0 is used twice, so three streams exist on two channels. The replaced one still has
  // its thread, and the teardown must close it as well.
  ASSERT_EQ(RPS_play(0, ClipReader(clip), "replaces-first.nut"), 0);
  AwaitDecoder([] { return Calls().audio_frames >= 3; });
  EXPECT_EQ(Calls().threads_running, 3);

  const OVRenPyNativeModuleSetV1 *set = OV_TEST_LOOKUP(nullptr);
  EXPECT_EQ(set->teardown(set), 0);
  EXPECT_EQ(ov_stand_in_sound_core_calls().streams_closed, 3);
  EXPECT_EQ(Calls().opens, 3);
  ExpectNothingLeft(Calls());
}

}  // namespace

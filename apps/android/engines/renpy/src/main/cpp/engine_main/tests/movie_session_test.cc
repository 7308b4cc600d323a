// Games that play streams through the set's sound module, read from Python files by the movie
// decoder's threads, which need the interpreter lock for every read: the engine's shutdown in the
// host's cleanup closes them with the lock held, the session finishes, and the next one plays as
// the first did.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie_clip.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy_modules/stand_in_movie_decoder.h"
#include "testing/game_session_fixture.h"

namespace {

using bridge_test::GameSession;
using bridge_test::GameSetup;

const char kPlayScript[] = R"(init 0 python hide:
    import io
    import os
    import renpy.audio.renpysound as sound
    from renpy import config, log
    with open(os.path.join(config.gamedir, "clip.nut"), "rb") as f:
        clip = f.read()
    sound.init(44100, 2, 1024, 0, 0, 0)
    sound.play(0, io.BytesIO(clip), "music.nut")
    sound.play(1, io.BytesIO(clip), "voice.nut")
    log.write("movie: playing")
)";

// The decoder of the set the substrate bound, as the session left it.
OvStandInMovieDecoderCalls DecoderCalls(const std::string &abi) {
  void *set = dlopen(("libvn_modules_" + abi + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(set, nullptr) << "the set is not loaded";
  auto *calls = set != nullptr ? reinterpret_cast<OvStandInMovieDecoderCalls (*)(void)>(
                                     dlsym(set, "ov_stand_in_movie_decoder_calls"))
                               : nullptr;
  EXPECT_NE(calls, nullptr);
  OvStandInMovieDecoderCalls answer = calls != nullptr ? calls() : OvStandInMovieDecoderCalls{};
  if (set != nullptr) dlclose(set);
  return answer;
}

class MovieSessionTest : public testing::TestWithParam<const char *> {};

TEST_P(MovieSessionTest, TheEnginesShutdownEndsEveryStreamAndTheNextGamePlays) {
  ClipRecipe recipe;
  recipe.width = 0;
  recipe.audio_seconds = 3; // more than the decoder buffers: its threads stay until closed
  const std::vector<uint8_t> clip = MakeClip(recipe);
  for (int session = 1; session <= 3; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    GameSetup setup;
    setup.abi = GetParam();
    setup.steps = {R"({"do": "startup"})", R"({"do": "exit", "code": 0})"};
    setup.gameFiles = {{"play.rpy", kPlayScript}, {"clip.nut", std::string(clip.begin(), clip.end())}};
    GameSession game(setup);
    EXPECT_EQ(game.play(), 0) << game.snapshots().back().json;
    EXPECT_EQ(game.snapshots().back().state, OV_RENPY_STATE_FINISHED);
    EXPECT_NE(game.logFile("log.txt").find("movie: playing"), std::string::npos) << game.logFile("log.txt");
    // Nothing of any stream is left: no decode thread, no record.
    const OvStandInMovieDecoderCalls calls = DecoderCalls(setup.abi);
    EXPECT_EQ(calls.opens, 2 * session);
    EXPECT_EQ(calls.threads_running, 0);
    EXPECT_EQ(calls.records_freed, 2 * session);
    EXPECT_EQ(calls.deferred, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Substrates, MovieSessionTest, testing::Values("cp312", "cp39"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace

// Whole sessions through the runner in a real interpreter with the stand-in engine.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_host_bridge.h"
#include "python_session_fixture.h"

namespace {

using States = std::vector<std::vector<uint64_t>>;

// Runs `each` on the main thread inside every flush of the host while it is set: posted before
// start, it runs once ahead of the runner and then at each of the session's flushes.
struct MainProbe {
  static std::function<void()> each;
  static void run(void *) {
    // An empty `each` ends the chain: the task still queued returns without posting itself again.
    if (!each) return;
    each();
    post();
  }
  static void post() { fake_bridge::full_table().post_main_task(nullptr, run); }
};
std::function<void()> MainProbe::each;

class OV_ABI_SUITE(RunnerPythonSession) : public PythonSessionTest {
 protected:
  void TearDown() override {
    // The test bodies store lambdas that capture their locals by reference, and a failed ASSERT
    // leaves the body early. Clearing first keeps a probe that is still queued from calling into
    // that dead frame while the base class tears down.
    MainProbe::each = nullptr;
    PythonSessionTest::TearDown();
  }

  bool logged(const std::string &needle) {
    for (const HostEvent &e : since_last_session(HostEvent::kLog))
      if (e.text.find(needle) != std::string::npos) return true;
    return false;
  }
};

const char kForcedTeardown[] = "remained active; forcing subsystem teardown";

TEST_F(OV_ABI_SUITE(RunnerPythonSession), CleanExitFinishesAfterTheMediaAudioReset) {
  write_game({R"({"do": "poll"})", R"({"do": "startup"})", R"({"do": "progress", "seen": 1, "total": 2})",
              R"({"do": "exit", "code": 0})"});
  // SDL counts subsystem starts, so after these two a single SDL_QuitSubSystem would leave audio
  // running. The session has to bring the count down to zero for the audio checks below to hold.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  std::vector<bool> audio_while_running;
  MainProbe::each = [&] {
    RenPyRuntime *rt = seams->current_runtime();
    // Flushes during start-up are left out, so the first sample is taken once the state has become
    // running.
    if (rt != nullptr && api->state(rt) == OV_RENPY_STATE_RUNNING)
      audio_while_running.push_back(SDL_WasInit(SDL_INIT_AUDIO) != 0);
  };
  MainProbe::post();
  RenPyRuntime *rt = run_session(OV_RENPY_CONFIG_AUTO_MODE | OV_RENPY_CONFIG_UNREAD_SKIP);
  MainProbe::each = nullptr;
  ASSERT_NE(rt, nullptr);

  EXPECT_STREQ(api->last_error(rt), "");
  // Each pair is a state and its status: 2 after the start, 3 while the engine runs, 6 once
  // finished.
  EXPECT_EQ(states(), (States{{2, 0}, {3, 0}, {6, 0}}));
  // Both flags reach the engine as one mask, 258 = 256 + 2, already pending at its first poll.
  EXPECT_NE(log_text().find("poll: actions=258"), std::string::npos) << "skip policy and auto mode before the engine\n"
                                                                     << log_text();
  std::vector<HostEvent> steps = since_last_session(HostEvent::kStartup);
  ASSERT_GE(steps.size(), 7u);
  // A runner step reports twice, with 0 as the second value when it begins and 1 when it is done,
  // so steps 1 to 3 make six reports.
  const uint64_t runner_steps[][4] = {{1, 0, 1, 4}, {1, 1, 1, 8}, {2, 0, 1, 4},
                                      {2, 1, 1, 8}, {3, 0, 1, 4}, {3, 1, 1, 8}};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(std::vector<uint64_t>(steps[i].v, steps[i].v + 4),
              std::vector<uint64_t>(runner_steps[i], runner_steps[i] + 4))
        << i;
  // What is reported between the sixth report and the last is not checked; only the closing one is
  // pinned.
  EXPECT_EQ(std::vector<uint64_t>(steps.back().v, steps.back().v + 4), (std::vector<uint64_t>{13, 1, 1, 24}));
  std::vector<HostEvent> progress = since_last_session(HostEvent::kGameProgress);
  ASSERT_EQ(progress.size(), 1u);
  // The last two values are the script's own seen 1 and total 2.
  EXPECT_EQ(std::vector<uint64_t>(progress[0].v, progress[0].v + 3), (std::vector<uint64_t>{1, 1, 2}));

  EXPECT_GE(teardown_probe().calls, 1);
  EXPECT_TRUE(teardown_probe().audio_was_initialised) << "the set's clean-up runs before SDL's audio is quit";
  ASSERT_FALSE(audio_while_running.empty());
  EXPECT_FALSE(audio_while_running.front()) << "SDL's audio was quit before the engine ran";
  EXPECT_FALSE(logged(kForcedTeardown));
  destroy_and_free(rt);
}

TEST_F(OV_ABI_SUITE(RunnerPythonSession), LaterSessionsReuseTheReleasedInterpreter) {
  write_game({R"({"do": "exit", "code": 0})"});
  for (int session = 0; session < 3; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    RenPyRuntime *rt = run_session();
    ASSERT_NE(rt, nullptr);
    EXPECT_STREQ(api->last_error(rt), "");
    EXPECT_EQ(states(), (States{{2, 0}, {3, 0}, {6, 0}}));
    destroy_and_free(rt);
  }
}

// One scripted game and the error text it should leave. The prefix must match at the very start of
// the text; an empty detail matches any text.
struct Failure {
  const char *name;
  std::vector<std::string> steps;
  const char *error_prefix;
  const char *error_detail;  // somewhere in the text
};

// Games that fail while cleanup succeeds leave the interpreter usable, so the cases share one.
TEST_F(OV_ABI_SUITE(RunnerPythonSession), EngineFailuresEndInStateFiveWithTheirText) {
  const Failure cases[] = {
      {"exception",
       {R"({"do": "raise", "message": "scripted engine failure"})"},
       "Ren'Py execution failed (status=6, primary_stage=bootstrap, secondary_stage=none, artifact_flags=0x",
       "scripted engine failure"},
      {"normal return",
       {R"({"do": "log", "text": "no exit"})"},
       "Ren'Py returned without a clean zero SystemExit (caught=0, code=0",
       ""},
      {"non-zero exit",
       {R"({"do": "exit", "code": 3})"},
       "Ren'Py returned without a clean zero SystemExit (caught=1, code=3, primary_stage=system_exit",
       ""},
  };
  for (const Failure &c : cases) {
    SCOPED_TRACE(c.name);
    write_game(c.steps);
    RenPyRuntime *rt = run_session();
    ASSERT_NE(rt, nullptr);
    std::string error = api->last_error(rt);
    EXPECT_EQ(error.rfind(c.error_prefix, 0), 0u) << error;
    EXPECT_NE(error.find(c.error_detail), std::string::npos) << error;
    // The engine did run, so state 3 comes before the failure state 5, which carries status 6 in
    // all three cases, even for exit code 3.
    EXPECT_EQ(states(), (States{{2, 0}, {3, 0}, {5, 6}}));
    destroy_and_free(rt);
  }
}

// The engine is not run: the state never reaches 3, and SDL's audio is quit all the same (the
// backend finds nothing left to force down).
TEST_F(OV_ABI_SUITE(RunnerPythonSession), MediaCleanupFailureSkipsTheEngine) {
  // The log step would leave its text in log.txt if the engine ran; the search for "engine ran"
  // below relies on that.
  write_game({R"({"do": "log", "text": "engine ran"})", R"({"do": "exit", "code": 0})"});
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  teardown_probe().answer = 2;  // the hook's refusal, which the binding reports as 4
  RenPyRuntime *rt = run_session();
  ASSERT_NE(rt, nullptr);

  EXPECT_STREQ(api->last_error(rt), "exact native-module media activation reset failed (4)");
  EXPECT_EQ(states(), (States{{2, 0}, {5, 4}}));
  EXPECT_EQ(log_text().find("engine ran"), std::string::npos);
  EXPECT_TRUE(teardown_probe().audio_was_initialised);
  EXPECT_FALSE(logged(kForcedTeardown));
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  // The probe is shared by the whole process, so the scripted refusal is taken back before the
  // runtime is destroyed.
  teardown_probe().answer = 0;
  destroy_and_free(rt);
}

// A stop that arrives during start-up keeps state 4; the engine finds the stop action when it
// starts and ends cleanly.
TEST_F(OV_ABI_SUITE(RunnerPythonSession), StopDuringStartUpIsSeenByTheEngine) {
  write_game({R"({"do": "poll"})", R"({"do": "log", "text": "after the stop"})", R"({"do": "exit", "code": 0})"});
  int runs = 0;
  MainProbe::each = [&] {
    // The first run comes ahead of the runner; the second falls in the session's first flush,
    // still during start-up. Later runs only count, so the stop is requested once.
    if (++runs == 2) {
      EXPECT_EQ(api->request_stop(seams->current_runtime()), OV_RENPY_STATUS_OK);
    }
  };
  MainProbe::post();
  RenPyRuntime *rt = run_session();
  ASSERT_NE(rt, nullptr);

  EXPECT_STREQ(api->last_error(rt), "");
  // State 4 takes the place of 3, and the session still finishes with status 0.
  EXPECT_EQ(states(), (States{{2, 0}, {4, 0}, {6, 0}}));
  EXPECT_NE(log_text().find("host stop: ending the game"), std::string::npos) << log_text();
  // The poll step ends the game, so the script's next step is not reached.
  EXPECT_EQ(log_text().find("after the stop"), std::string::npos);
  destroy_and_free(rt);
}

}  // namespace

// A backlog: the engine works in long native calls while Java posts input at a high fixed rate. The
// queue stays within its bound (input past it is refused), and a stop still ends the session
// promptly instead of waiting behind the input. And input that costs the engine more to handle
// than Java to post, as on a slow device, leaves the engine its own work.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ov_jvm/jvm_harness.h"
#include "ov_renpy/runtime_codes.h"
#include "queues/main_thread_lanes.h"
#include "testing/bridge_testing.h"
#include "testing/game_session_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

using bridge_test::GameSession;
using bridge_test::GameSetup;
namespace natives = bridge_test::natives;

constexpr int kPosters = 4;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSessionDeadlineSeconds = 240;  // instrumented code runs several times slower
#else
constexpr double kSessionDeadlineSeconds = 60;
#endif

TEST(BacklogTest, ABusyEngineKeepsTheQueueBoundedAndAStopEndsTheSessionAheadOfTheInput) {
  GameSetup setup;
  setup.steps = {R"({"do": "startup"})", R"({"do": "busy", "seconds": 120, "block": 0.25})",
                 R"({"do": "log", "text": "after the busy step"})", R"({"do": "exit", "code": 0})"};
  GameSession session(setup);
  ASSERT_EQ(session.prepare(), "");
  session.startSdlMain();
  const auto begun = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (session.logFile("log.txt").find("busy: begun") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), begun) << "the engine never got busy";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  std::atomic<bool> posting{true};
  std::atomic<size_t> mostQueued{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&posting] {
      ov::jvm::env();
      // About 10,000 a second each: thousands arrive during each of the engine's native calls.
      for (int i = 0; posting.load(); ++i) {
        natives::input(i % 2 == 0 ? OV_RENPY_INPUT_KEY_DOWN : OV_RENPY_INPUT_KEY_UP, 0, 4, 0, 0, 0, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  std::thread sampler([&] {
    while (posting.load()) {
      size_t queued = ov_renpy_bridge_testing_queued_main_tasks();
      size_t seen = mostQueued.load();
      while (queued > seen && !mostQueued.compare_exchange_weak(seen, queued)) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // Long enough for several of the engine's native calls, each of which lets the backlog grow.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  natives::stop();
  // The busy step alone would last two minutes; the deadline is the stop's.
  session.awaitCompletion(nullptr, 20);
  posting.store(false);
  for (std::thread &poster : posters) poster.join();
  sampler.join();

  EXPECT_EQ(session.joinSdlMain(), 0);
  EXPECT_EQ(session.snapshots().back().state, OV_RENPY_STATE_FINISHED) << session.snapshots().back().json;
  const std::string log = session.logFile("log.txt");
  EXPECT_NE(log.find("host stop: ending the game"), std::string::npos) << log;
  EXPECT_EQ(log.find("after the busy step"), std::string::npos) << log;
  EXPECT_GT(mostQueued.load(), ov_bridge::kMainQueueInputBound / 2) << "the engine never fell behind";
  EXPECT_LE(mostQueued.load(), ov_bridge::kMainQueueInputBound + 2);
}

// Each input costs the engine thread a tenth of a millisecond and arrives far faster than that,
// from the first moment of the session to its end: the queue stays full. Left to drain whenever a
// post woke it, the interpreter would run a few bytecodes between drains of a full queue, and the
// session (its engine import, start-up and cleanup) would not end in hours.
TEST(BacklogTest, InputCostlierToHandleThanToPostStillLetsTheGameRunToItsEnd) {
  GameSetup setup;
  setup.steps = {R"({"do": "startup"})", R"({"do": "log", "text": "the game ran"})", R"({"do": "exit", "code": 0})"};
  GameSession session(setup);
  ASSERT_EQ(session.prepare(), "");
  std::atomic<bool> posting{true};
  std::atomic<long> handled{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < 2; ++p) {
    posters.emplace_back([&posting, &handled] {
      while (posting.load()) {
        ov_renpy_bridge_testing_submit_to_engine(
            [&handled](const std::shared_ptr<ov_bridge::Session> &) {
              std::this_thread::sleep_for(std::chrono::microseconds(100));
              ++handled;
            },
            ov_bridge::TaskLane::kInput);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  struct StopPosting {
    std::atomic<bool> &posting;
    std::vector<std::thread> &posters;
    ~StopPosting() {
      posting.store(false);
      for (std::thread &poster : posters) poster.join();
    }
  } stopPosting{posting, posters};
  session.startSdlMain();
  session.awaitCompletion(nullptr, kSessionDeadlineSeconds);
  const long handledDuringTheSession = handled.load();
  posting.store(false);

  EXPECT_EQ(session.joinSdlMain(), 0);
  EXPECT_EQ(session.snapshots().back().state, OV_RENPY_STATE_FINISHED) << session.snapshots().back().json;
  EXPECT_NE(session.logFile("log.txt").find("the game ran"), std::string::npos);
  EXPECT_GT(handledDuringTheSession, static_cast<long>(ov_bridge::kMainQueueInputBound)) << "the input never piled up";
}

}  // namespace

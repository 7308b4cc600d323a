// Posting from many threads while the engine thread starts and quits SDL 2's event system over and
// over, as the engine's display init and quit, a forced teardown or a controller attach do. SDL 2
// frees its queue lock and watcher list under a concurrent caller, so this fails (heap corruption,
// a hang, a sanitizer report) as soon as a post reaches SDL off the engine thread. The engine
// thread still gets its wake events: every post's task runs.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "queues/engine_queues.h"
#include "testing/bridge_test_support.h"
#include "testing/bridge_testing.h"

namespace {

constexpr int kPosters = 6;
constexpr int kPostsEach = 3000;
constexpr int kRounds = 3000;

std::atomic<int> g_ran{0};
void countRun(void *) { ++g_ran; }

TEST(SdlLifetimeRaceTest, PostsFromManyThreadsNeverMeetTheEngineThreadsSdlStartAndQuit) {
  bridge_test::loadBridge();
  ov_renpy_android_register_main_thread(ov_renpy_bridge_testing_wake_engine_thread);
  std::atomic<bool> go{false};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&go] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kPostsEach; ++i) {
        ov_renpy_android_post_main_task(nullptr, countRun);
        if (i % 64 == 0) ov_renpy_android_post_main_task(nullptr, nullptr);
      }
    });
  }
  go.store(true);
  int wakeEvents = 0;
  for (int round = 0; round < kRounds || g_ran.load() < kPosters * kPostsEach; ++round) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ov_renpy_android_drain_main_tasks();
    SDL_Event event;
    while (SDL_PollEvent(&event)) wakeEvents += event.type == 0x8000 ? 1 : 0;
    SDL_Quit();
  }
  for (std::thread &poster : posters) poster.join();
  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(g_ran.load(), kPosters * kPostsEach);
  EXPECT_GT(wakeEvents, 0) << "the wakes reached SDL's queue on the engine thread";
}

}  // namespace

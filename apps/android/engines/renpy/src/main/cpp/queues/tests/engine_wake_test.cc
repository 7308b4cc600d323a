// Waking the engine thread: the interpreter's pending call and the event loop of the media host.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "queues/engine_queues.h"
#include "queues/tests/task_recorder.h"
#include "testing/bridge_test_support.h"
#include "testing/bridge_testing.h"

namespace {

using ov_bridge::Session;
using queue_test::asArg;
using queue_test::TaskRecorder;

// The SDL 2 user events that one poll cycle of the engine (this) thread finds: the wake turns
// into an event only when the engine thread pumps SDL, never on the posting thread.
std::vector<SDL_Event> pollUserEvents() {
  std::vector<SDL_Event> events;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type >= SDL_USEREVENT) events.push_back(event);
  }
  return events;
}

std::atomic<bool> g_waitReturned{false};
std::atomic<int> g_sdl3Wakes{0};
std::atomic<int> g_sdl1Wakes{0};
void sdl3Wake() { ++g_sdl3Wakes; }
void sdl1WakeVideo() { ++g_sdl1Wakes; }
const OVRenPySDL3HostOps kSdl3Ops = {sdl3Wake, nullptr, nullptr, nullptr, nullptr, nullptr};

// The interpreter's pending-call mechanism, as the substrate's init record offers it.
std::mutex g_pendingMutex;
std::vector<int (*)(void *)> g_pendingCalls;
int g_pendingAnswer = 0;
int postPendingCall(int (*fn)(void *), void *arg) {
  EXPECT_EQ(arg, nullptr);
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  g_pendingCalls.push_back(fn);
  return g_pendingAnswer;
}
std::vector<int (*)(void *)> pendingCalls() {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  return g_pendingCalls;
}
// The calls scheduled once count of them have come, or the ones there are after a long wait: a
// wake soon after a drain is scheduled later by the pacing thread.
std::vector<int (*)(void *)> awaitPendingCalls(size_t count) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pendingCalls().size() < count && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return pendingCalls();
}

class EngineWakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    bridge_test::loadBridge();
    ov_renpy_android_register_main_thread(ov_renpy_bridge_testing_wake_engine_thread);
    ov_renpy_android_drain_main_tasks();  // as every drain does: registers the SDL 2 wake watch
    pollUserEvents();
  }
  void TearDown() override { SDL_Quit(); }

  std::shared_ptr<Session> prepareWithSubstrate() {
    auto session = bridge_test::prepareSession(dir_.path());
    auto substrate = std::make_shared<ov_bridge::LoadedSubstrate>();
    substrate->abi = "cp312";
    substrate->initRecord.post_pending_call = postPendingCall;
    std::atomic_store(&session->substrate, substrate);
    return session;
  }

  bridge_test::TempDir dir_;
};

TEST_F(EngineWakeTest, WithoutASessionTheEngineThreadsNextPollFindsOneBlankSdl2UserEvent) {
  std::thread([] { EXPECT_EQ(ov_renpy_android_post_main_task(nullptr, nullptr), 0); }).join();
  std::thread([] { ov_renpy_android_post_main_task(nullptr, nullptr); }).join();
  EXPECT_TRUE(ov_renpy_bridge_testing_sdl2_wake_pending()) << "nothing reached SDL on the posting threads";
  const auto events = pollUserEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 0x8000u);
  EXPECT_EQ(events[0].user.windowID, 0u);
  EXPECT_EQ(events[0].user.code, 0);
  EXPECT_EQ(events[0].user.data1, nullptr);
  EXPECT_EQ(events[0].user.data2, nullptr);
  EXPECT_TRUE(pollUserEvents().empty()) << "one wake event however many wakes came before it";
}

TEST_F(EngineWakeTest, AnEngineWaitingInSdlReturnsWithTheWakeOfAnotherThreadsPost) {
  std::thread poster([] {
    // Posts until the wait has returned: the first post may come before the wait begins.
    while (ov_renpy_bridge_testing_queued_main_tasks() == 0 && !g_waitReturned.load()) {
      ov_renpy_android_post_main_task(nullptr, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  SDL_Event event;
  const int got = SDL_WaitEventTimeout(&event, 60000);
  g_waitReturned.store(true);
  poster.join();
  ASSERT_EQ(got, 1) << "the wait ran into its timeout";
  EXPECT_EQ(event.type, 0x8000u);
}

TEST_F(EngineWakeTest, AWakeBeforeSdlStartsReachesTheEventLoopOnceItRuns) {
  SDL_Quit();
  ov_renpy_android_post_main_task(nullptr, nullptr);
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  EXPECT_TRUE(pollUserEvents().empty()) << "SDL dropped the watch with its event system";
  ov_renpy_android_drain_main_tasks();
  EXPECT_EQ(pollUserEvents().size(), 1u) << "the next drain registered it again";
}

// How an engine reads SDL's queue once it is idle; each answers the first user event it returns,
// or 0 when it returned none. The engines wait with SDL_WaitEvent(Timeout) and poll with
// SDL_PollEvent (a first poll that meets the end of a poll cycle answers nothing, as SDL does).
struct IdleReadCase {
  const char *name;
  Uint32 (*read)();
};
void PrintTo(const IdleReadCase &c, std::ostream *os) { *os << c.name; }

Uint32 firstUserEvent(SDL_Event event) { return event.type >= SDL_USEREVENT ? event.type : 0; }
const IdleReadCase kIdleReadCases[] = {
    {"WaitWithTimeout",
     [] {
       SDL_Event event;
       return SDL_WaitEventTimeout(&event, 60000) == 1 ? firstUserEvent(event) : 0u;
     }},
    {"WaitWithoutTakingTheEvent",
     [] {
       if (SDL_WaitEventTimeout(nullptr, 60000) != 1) return 0u;
       SDL_Event event;
       return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_USEREVENT, SDL_LASTEVENT) == 1 ? event.type : 0u;
     }},
    {"PollUntilAnEvent",
     [] {
       SDL_Event event;
       for (int polls = 0; polls < 2; ++polls) {
         if (SDL_PollEvent(&event)) return firstUserEvent(event);
       }
       return 0u;
     }},
};

// SDL pushes one poll sentinel at each pump of its waits and polls; the wake watch sees it there.
std::atomic<int> g_pumps{0};
int SDLCALL countPumps(void *, SDL_Event *event) {
  if (event->type == SDL_POLLSENTINEL) ++g_pumps;
  return 1;
}

class IdleReadTest : public EngineWakeTest, public ::testing::WithParamInterface<IdleReadCase> {};

// An engine that just took an event ahead of its poll sentinel leaves that sentinel queued, and
// SDL's next wait or poll then begins without a pump. A wake posted meanwhile is still in the
// queue when the first pump after it ends: the read returns it there, not one poll later.
TEST_P(IdleReadTest, AWakeWhileASentinelIsQueuedReturnsAtTheFirstPump) {
  SDL_Event key;
  SDL_zero(key);
  key.type = SDL_KEYDOWN;
  ASSERT_EQ(SDL_PushEvent(&key), 1) << SDL_GetError();
  SDL_Event taken;
  ASSERT_EQ(SDL_PollEvent(&taken), 1);
  ASSERT_EQ(taken.type, static_cast<Uint32>(SDL_KEYDOWN)) << "the poll's own sentinel stays queued behind it";

  SDL_AddEventWatch(countPumps, nullptr);
  g_pumps = 0;
  std::thread([] { ov_renpy_android_post_main_task(nullptr, nullptr); }).join();
  const Uint32 got = GetParam().read();
  SDL_DelEventWatch(countPumps, nullptr);
  EXPECT_EQ(got, 0x8000u);
  EXPECT_EQ(g_pumps.load(), 1) << "pumps before the wake's event came back";
}

INSTANTIATE_TEST_SUITE_P(Reads, IdleReadTest, ::testing::ValuesIn(kIdleReadCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct EventLoopCase {
  const char *name;
  bool sdl3;
  bool sdl1Bound;
  bool sdl1VideoWake;
  int sdl3Wakes;
  int sdl1Wakes;
  size_t sdl2Events;
};
void PrintTo(const EventLoopCase &c, std::ostream *os) { *os << c.name; }

const EventLoopCase kEventLoopCases[] = {
    {"NoMediaHostUsesSdl2", false, false, false, 0, 0, 1},
    {"Sdl3Host", true, false, false, 1, 0, 0},
    {"Sdl3HostBeforeSdl1", true, true, true, 1, 0, 0},
    {"Sdl1WithVideoWake", false, true, true, 0, 1, 0},
    {"Sdl1WithoutVideoWakeUsesSdl2", false, true, false, 0, 0, 1},
    {"Sdl1VideoWakeWithoutBindingUsesSdl2", false, false, true, 0, 0, 1},
};

class EventLoopWakeTest : public EngineWakeTest, public ::testing::WithParamInterface<EventLoopCase> {};

TEST_P(EventLoopWakeTest, WakesTheEventLoopOfTheMediaHostInUse) {
  const EventLoopCase &c = GetParam();
  auto session = bridge_test::prepareSession(dir_.path());
  if (c.sdl3) session->sdl3HostOps.store(&kSdl3Ops);
  session->sdl1Bound.store(c.sdl1Bound);
  {
    std::lock_guard<std::mutex> lock(session->mediaMutex);
    session->sdl1WakeVideo = c.sdl1VideoWake ? sdl1WakeVideo : nullptr;
  }

  ov_renpy_android_post_main_task(asArg(1), TaskRecorder::record);
  EXPECT_EQ(g_sdl3Wakes.load(), c.sdl3Wakes);
  EXPECT_EQ(g_sdl1Wakes.load(), c.sdl1Wakes);
  EXPECT_EQ(pollUserEvents().size(), c.sdl2Events);
}

INSTANTIATE_TEST_SUITE_P(EventLoop, EventLoopWakeTest, ::testing::ValuesIn(kEventLoopCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EngineWakeTest, OnePendingCallAtATimeAndTheEventLoopIsWokenToo) {
  prepareWithSubstrate();
  ov_renpy_android_post_main_task(asArg(1), TaskRecorder::record);
  ov_renpy_android_post_main_task(asArg(2), TaskRecorder::record);
  ASSERT_EQ(pendingCalls().size(), 1u) << "a second wake before the call ran schedules nothing";
  EXPECT_TRUE(ov_renpy_bridge_testing_sdl2_wake_pending()) << "the event loop is woken too";

  // The interpreter runs the pending call on the engine thread: it drains the queue.
  EXPECT_EQ(pendingCalls()[0](nullptr), 0);
  EXPECT_EQ(TaskRecorder::instance().ids(), (std::vector<intptr_t>{1, 2}));

  ov_renpy_android_post_main_task(nullptr, nullptr);
  EXPECT_EQ(awaitPendingCalls(2).size(), 2u) << "after it ran, the next wake schedules another";
}

// A post from a task of the drain (or from any thread while it runs) schedules no call during the
// drain, and its wake is not lost: the call comes once the drain is over.
TEST_F(EngineWakeTest, AWakeDuringADrainIsScheduledAfterIt) {
  prepareWithSubstrate();
  static size_t duringTheDrain = 0;
  ov_renpy_android_post_main_task(nullptr, [](void *) {
    ov_renpy_android_post_main_task(asArg(2), TaskRecorder::record);
    duringTheDrain = pendingCalls().size();
  });
  ASSERT_EQ(pendingCalls().size(), 1u);
  EXPECT_EQ(pendingCalls()[0](nullptr), 0);
  EXPECT_EQ(duringTheDrain, 1u) << "a call was scheduled while the drain ran";
  const auto calls = awaitPendingCalls(2);
  ASSERT_EQ(calls.size(), 2u) << "the wake during the drain was lost";
  EXPECT_EQ(calls[1](nullptr), 0);
  EXPECT_EQ(TaskRecorder::instance().ids(), (std::vector<intptr_t>{2}));
}

TEST_F(EngineWakeTest, RefusedPendingCallIsTriedAgainByTheNextWake) {
  prepareWithSubstrate();
  g_pendingAnswer = -1;
  ov_renpy_android_post_main_task(nullptr, nullptr);
  ov_renpy_android_post_main_task(nullptr, nullptr);
  EXPECT_EQ(pendingCalls().size(), 2u);
  g_pendingAnswer = 0;
  ov_renpy_android_post_main_task(nullptr, nullptr);
  ov_renpy_android_post_main_task(nullptr, nullptr);
  EXPECT_EQ(pendingCalls().size(), 3u);
}

TEST_F(EngineWakeTest, PendingCallReArmsEvenWhenItRunsOffTheEngineThread) {
  prepareWithSubstrate();
  ov_renpy_android_post_main_task(asArg(1), TaskRecorder::record);
  std::thread([] { EXPECT_EQ(pendingCalls()[0](nullptr), 0); }).join();
  EXPECT_TRUE(TaskRecorder::instance().ids().empty()) << "only the engine thread drains";
  ov_renpy_android_post_main_task(nullptr, nullptr);
  EXPECT_EQ(awaitPendingCalls(2).size(), 2u);
}

TEST_F(EngineWakeTest, SubstrateWithoutPendingCallsStillWakesTheEventLoop) {
  auto session = bridge_test::prepareSession(dir_.path());
  std::atomic_store(&session->substrate, std::make_shared<ov_bridge::LoadedSubstrate>());
  ov_renpy_android_post_main_task(nullptr, nullptr);
  EXPECT_EQ(pollUserEvents().size(), 1u);
}

}  // namespace

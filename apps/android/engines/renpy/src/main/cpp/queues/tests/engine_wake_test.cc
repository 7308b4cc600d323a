// Waking the engine thread: the interpreter's pending call and the event loop of the media host.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "queues/engine_queues.h"
#include "queues/tests/task_recorder.h"
#include "testing/bridge_test_support.h"
#include "testing/bridge_testing.h"

namespace {

using ov_bridge::Session;
using queue_test::asArg;
using queue_test::TaskRecorder;

// The SDL 2 user events queued now, taken off the queue.
std::vector<SDL_Event> takeUserEvents() {
  std::vector<SDL_Event> events(16);
  const int count = SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_GETEVENT, SDL_USEREVENT,
                                   SDL_USEREVENT);
  events.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return events;
}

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

class EngineWakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    bridge_test::loadBridge();
    ov_renpy_android_register_main_thread(ov_renpy_bridge_testing_wake_engine_thread);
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

TEST_F(EngineWakeTest, WithoutASessionAPostPushesOneBlankSdl2UserEvent) {
  EXPECT_EQ(ov_renpy_android_post_main_task(nullptr, nullptr), 1) << "the post answers SDL_PushEvent's result";
  const auto events = takeUserEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 0x8000u);
  EXPECT_EQ(events[0].user.windowID, 0u);
  EXPECT_EQ(events[0].user.code, 0);
  EXPECT_EQ(events[0].user.data1, nullptr);
  EXPECT_EQ(events[0].user.data2, nullptr);
}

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
  EXPECT_EQ(takeUserEvents().size(), c.sdl2Events);
}

INSTANTIATE_TEST_SUITE_P(EventLoop, EventLoopWakeTest, ::testing::ValuesIn(kEventLoopCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EngineWakeTest, OnePendingCallAtATimeAndTheEventLoopIsWokenToo) {
  prepareWithSubstrate();
  ov_renpy_android_post_main_task(asArg(1), TaskRecorder::record);
  ov_renpy_android_post_main_task(asArg(2), TaskRecorder::record);
  ASSERT_EQ(pendingCalls().size(), 1u) << "a second wake before the call ran schedules nothing";
  EXPECT_EQ(takeUserEvents().size(), 2u);

  // The interpreter runs the pending call on the engine thread: it drains the queue.
  EXPECT_EQ(pendingCalls()[0](nullptr), 0);
  EXPECT_EQ(TaskRecorder::instance().ids(), (std::vector<intptr_t>{1, 2}));

  ov_renpy_android_post_main_task(nullptr, nullptr);
  EXPECT_EQ(pendingCalls().size(), 2u) << "after it ran, the next wake schedules another";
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
  EXPECT_EQ(pendingCalls().size(), 2u);
}

TEST_F(EngineWakeTest, SubstrateWithoutPendingCallsStillWakesTheEventLoop) {
  auto session = bridge_test::prepareSession(dir_.path());
  std::atomic_store(&session->substrate, std::make_shared<ov_bridge::LoadedSubstrate>());
  EXPECT_EQ(ov_renpy_android_post_main_task(nullptr, nullptr), 1);
  EXPECT_EQ(takeUserEvents().size(), 1u);
}

}  // namespace

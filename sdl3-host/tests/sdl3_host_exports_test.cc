// The shim's exports: the bind and its size check, the operations table, the viewport report, the
// audio reset, the wake and the stop, each gated by thread and main loop.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "sdl3_host_fixture.h"

namespace sdl3_test {
namespace {

using Calls = std::vector<std::string>;

// A bridge whose byte 280 is the first of an unreadable page, so a copy past 280 bytes faults.
class GuardedBridge {
 public:
  GuardedBridge() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    base_ = static_cast<char *>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + page_, page_, PROT_NONE);
  }
  ~GuardedBridge() { munmap(base_, 2 * page_); }
  OVRenPyAndroidHostBridgeV1 *with(uint64_t size) {
    auto *table = reinterpret_cast<OVRenPyAndroidHostBridgeV1 *>(base_ + page_ - OV_RENPY_HOST_BRIDGE_SIZE);
    const OVRenPyAndroidHostBridgeV1 bridge = fakeBridge();
    std::memcpy(table, &bridge, OV_RENPY_HOST_BRIDGE_SIZE);
    table->size = size;
    return table;
  }

 private:
  size_t page_ = 0;
  char *base_ = nullptr;
};

struct BindCase {
  const char *name;
  uint64_t size;
  bool accepted;
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(BindCase)

class BindSizes : public Sdl3HostTest, public ::testing::WithParamInterface<BindCase> {};

// The size alone decides (magic and version are not read); only 280 bytes are ever read.
TEST_P(BindSizes, OnlyTheSizeDecidesAndOnly280BytesAreCopied) {
  GuardedBridge guarded;
  OVRenPyAndroidHostBridgeV1 *bridge = guarded.with(GetParam().size);
  bridge->magic = 0;
  bridge->version = 0;
  const OVRenPySDL3HostOps *answer = OVRenPySDL3AndroidBind(bridge);
  EXPECT_EQ(answer != nullptr, GetParam().accepted);
  // The copy is what the thread checks use: the backend binds only after an accepted bind.
  EXPECT_EQ(backend->bind(&host_view), GetParam().accepted ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_NOT_MAIN_THREAD);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BindSizes,
                         ::testing::Values(BindCase{"Size0", 0, false}, BindCase{"Size279", 279, false},
                                           BindCase{"Size280", 280, true}, BindCase{"Size4096", 4096, true},
                                           BindCase{"LowWordBelow280", (1ull << 32) | 8u, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Sdl3HostTest, NullBridgeIsRefusedAndHandlersAnswer7BeforeAnyCopy) {
  EXPECT_EQ(OVRenPySDL3AndroidBind(nullptr), nullptr);
  EXPECT_EQ(backend->bind(&host_view), OV_RENPY_STATUS_NOT_MAIN_THREAD);
  EXPECT_EQ(backend->begin_main_loop(), OV_RENPY_STATUS_NOT_MAIN_THREAD);
  EXPECT_EQ(backend->unbind(&host_view), OV_RENPY_STATUS_NOT_MAIN_THREAD);
}

TEST_F(Sdl3HostTest, BindingAgainOverwritesTheCopy) {
  bindShim();
  OVRenPyAndroidHostBridgeV1 other = fakeBridge();
  other.is_main_thread = [] { return 0; };
  ASSERT_EQ(OVRenPySDL3AndroidBind(&other), ops);
  EXPECT_EQ(backend->bind(&host_view), OV_RENPY_STATUS_NOT_MAIN_THREAD);
}

TEST_F(Sdl3HostTest, AudioOperationsReachTheBuildUnchanged) {
  bindShim();
  EXPECT_EQ(reinterpret_cast<void *>(ops->audio_driver_name),
            reinterpret_cast<void *>(OVRenPySDL3_GetCurrentAudioDriver));
  ops->volume(0.25f);
  ops->keep_audio_in_background(7);
  int interrupted = 0, keep = 0;
  float volume = 0;
  ov_sdl3_audio_state(&interrupted, &volume, &keep);
  EXPECT_EQ(volume, 0.25f);
  EXPECT_EQ(keep, 1);
  ops->keep_audio_in_background(0);
  ov_sdl3_audio_state(&interrupted, &volume, &keep);
  EXPECT_EQ(keep, 0);
}

TEST_F(Sdl3HostTest, DisplaySizeIsThePrimaryModeOrLeftAlone) {
  bindShim();
  int width = -1, height = -1;
  ops->display_size(&width, &height);  // no video: SDL knows no display
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);
  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_VIDEO));
  ops->display_size(&width, &height);
  EXPECT_EQ(width, 1080);
  EXPECT_EQ(height, 2400);
  ov_sdl3_set_display_mode(0, 0);
  width = height = -1;
  ops->display_size(&width, &height);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);
}

struct ViewportCase {
  const char *name;
  bool main_loop;
  bool engine_thread;
  bool viewport;
  bool reported;
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(ViewportCase)

class ViewportReports : public Sdl3HostTest, public ::testing::WithParamInterface<ViewportCase> {};

TEST_P(ViewportReports, ReportAndDrainOnlyOnTheEngineThreadDuringTheMainLoop) {
  const ViewportCase &c = GetParam();
  start();
  if (!c.main_loop) {
    ASSERT_EQ(backend->end_main_loop(nullptr, 0), OV_RENPY_STATUS_OK);
  }
  const int rect[4] = {0, 60, 1080, 2280};
  auto report = [&] { OVRenPySDL3HostReportFrameViewport(1080, 2400, c.viewport ? rect : nullptr); };
  if (c.engine_thread) {
    report();
  } else {
    std::thread(report).join();
  }
  if (c.reported) {
    EXPECT_EQ(recorded().viewports, (std::vector<std::vector<int32_t>>{{1080, 2400, 0, 60, 1080, 2280}}));
    EXPECT_EQ(recorded().drains, 1);
  } else {
    EXPECT_TRUE(recorded().viewports.empty());
    EXPECT_EQ(recorded().drains, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Gates, ViewportReports,
                         ::testing::Values(ViewportCase{"EngineThreadInLoop", true, true, true, true},
                                           ViewportCase{"OtherThread", true, false, true, false},
                                           ViewportCase{"NoMainLoop", false, true, true, false},
                                           ViewportCase{"NullViewport", true, true, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Sdl3HostTest, ResetAudioQuitsEveryAudioReferenceOnlyDuringTheMainLoop) {
  start();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_AUDIO));
  clearCalls();
  OVRenPySDL3HostResetAudio();
  EXPECT_EQ(calls({"QuitSubSystem"}), (Calls{"QuitSubSystem 0x10", "QuitSubSystem 0x10", "QuitSubSystem 0x10"}));
  EXPECT_EQ(OVRenPySDL3_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_NE(OVRenPySDL3_WasInit(SDL_INIT_VIDEO), 0u) << "only audio is quit";

  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_AUDIO));
  std::thread(OVRenPySDL3HostResetAudio).join();
  EXPECT_NE(OVRenPySDL3_WasInit(SDL_INIT_AUDIO), 0u) << "not off the engine thread";
  ASSERT_EQ(backend->end_main_loop(nullptr, 0), OV_RENPY_STATUS_OK);
  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_AUDIO));
  clearCalls();
  OVRenPySDL3HostResetAudio();
  EXPECT_TRUE(calls({"QuitSubSystem"}).empty()) << "no main loop";
}

TEST_F(Sdl3HostTest, ResetAudioStopsAfter64Attempts) {
  start();
  ov_sdl3_fail_next("QuitSubSystem", 1000);  // an audio subsystem that never goes away
  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_AUDIO));
  clearCalls();
  OVRenPySDL3HostResetAudio();
  EXPECT_EQ(calls({"QuitSubSystem"}).size(), 64u);
}

// A wake from any thread only raises a signal; the engine thread's next pump turns it into one
// zeroed user event, however many wakes came, and nothing while SDL's events are down.
TEST_F(Sdl3HostTest, WakeSignalsAndTheEngineThreadsPumpQueuesOneUserEvent) {
  start();
  const int rect[4] = {0, 0, 1080, 2400};
  OVRenPySDL3HostReportFrameViewport(1080, 2400, rect);  // an engine-thread entry: the watch is armed
  clearCalls();
  std::thread([this] {
    ops->wake();
    ops->wake();
  }).join();
  ops->wake();
  EXPECT_TRUE(calls({}).empty()) << "a wake never calls SDL";
  OVRenPySDL3_PumpEvents();
  std::vector<SDL_Event> events = takeEvents();
  ASSERT_EQ(events.size(), 1u);
  SDL_Event zeroed;
  std::memset(&zeroed, 0, sizeof zeroed);
  zeroed.type = SDL_EVENT_USER;
  zeroed.common.timestamp = events[0].common.timestamp;  // stamped by SDL
  EXPECT_EQ(std::memcmp(&events[0], &zeroed, sizeof zeroed), 0);
  OVRenPySDL3_PumpEvents();
  EXPECT_TRUE(takeEvents().empty()) << "one event per signal";

  // The engine quits and restarts its events: SDL forgot the watch, the next entry arms it again.
  OVRenPySDL3_Quit();
  ops->wake();
  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_VIDEO));
  window = OVRenPySDL3_CreateWindow("again", 1080, 2400, 0);
  OVRenPySDL3_PumpEvents();
  EXPECT_TRUE(takeEvents().empty()) << "no watch yet";
  ASSERT_EQ(key(OV_RENPY_INPUT_KEY_DOWN, 4), 0);
  std::vector<uint32_t> types;
  for (const SDL_Event &event : takeEvents()) types.push_back(event.type);  // a poll pumps too
  EXPECT_EQ(types, (std::vector<uint32_t>{SDL_EVENT_KEY_DOWN, SDL_EVENT_USER})) << "the signal raised meanwhile is kept";
}

// The engine's own wait returns at a wake from another thread, at its next pump.
TEST_F(Sdl3HostTest, AWakeEndsTheEnginesWait) {
  start();
  const int rect[4] = {0, 0, 1080, 2400};
  OVRenPySDL3HostReportFrameViewport(1080, 2400, rect);
  std::thread waker([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ops->wake();
  });
  SDL_Event event;
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_TRUE(OVRenPySDL3_WaitEventTimeout(&event, 60000));
  waker.join();
  EXPECT_EQ(event.type, static_cast<uint32_t>(SDL_EVENT_USER));
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(30)) << "not the wait's own end";
}

// A stop asked for on another thread is pushed on the engine thread, for the session it was
// asked in only.
TEST_F(Sdl3HostTest, StopOffTheEngineThreadIsPushedThereForItsOwnSession) {
  start();
  EXPECT_EQ(offMain([this] { return backend->request_stop(); }), OV_RENPY_STATUS_OK);
  EXPECT_TRUE(calls({"PushEvent"}).empty());
  ASSERT_EQ(recorded().posted.size(), 1u);
  runPostedTasks();
  std::vector<SDL_Event> events = takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, static_cast<uint32_t>(SDL_EVENT_QUIT));

  EXPECT_EQ(offMain([this] { return backend->request_stop(); }), OV_RENPY_STATUS_OK);
  ASSERT_EQ(backend->end_main_loop(nullptr, 0), OV_RENPY_STATUS_OK);
  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_EVENTS));
  ASSERT_EQ(backend->configure_audio_policy(0), OV_RENPY_STATUS_OK);
  ASSERT_EQ(backend->begin_main_loop(), OV_RENPY_STATUS_OK);
  runPostedTasks();
  EXPECT_TRUE(takeEvents().empty()) << "the next session must not see the old stop";

  EXPECT_EQ(backend->request_stop(), OV_RENPY_STATUS_OK);  // on the engine thread: at once
  events = takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, static_cast<uint32_t>(SDL_EVENT_QUIT));
}

// While the engine thread starts and quits SDL over and over, other threads wake, stop and set the
// audio as Java threads do: none of them calls into SDL but for the audio operations, and every
// stop is handed to the engine thread.
TEST_F(Sdl3HostTest, OtherThreadsStayOutOfSdlWhileTheEngineThreadStartsAndQuitsIt) {
  start();
  std::atomic<bool> running{true};
  std::atomic<int> stops{0};
  std::vector<std::thread> others;
  for (int t = 0; t < 4; ++t) {
    others.emplace_back([&] {
      while (running.load()) {
        ops->wake();
        backend->request_stop();
        ++stops;
        ops->volume(0.5f);
        ops->keep_audio_in_background(1);
        (void)ops->audio_driver_name();
      }
    });
  }
  const uint64_t engine = ov_sdl3_thread_number();
  // Until the others have been at it for a while, whatever the scheduler does.
  for (int round = 0; round < 200 || stops.load() < 2000; ++round) {
    ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_AUDIO));
    ops->wake();
    OVRenPySDL3_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_AUDIO);
  }
  running.store(false);
  for (std::thread &thread : others) thread.join();

  const std::vector<std::string> audio = {"OVRenPySetAudioVolume", "OVRenPySetKeepAudioInBackground",
                                          "GetCurrentAudioDriver"};
  std::vector<std::string> off;
  for (const OVSDL3CallRecord &call : ov_platform::SDL3Calls()) {
    const std::string text = call.text;
    bool allowed = false;
    for (const std::string &name : audio) allowed = allowed || text.compare(0, name.size(), name) == 0;
    if (call.thread != engine && !allowed) off.push_back(text);
  }
  EXPECT_EQ(off, std::vector<std::string>{});
  EXPECT_EQ(recorded().posted.size(), static_cast<size_t>(stops.load())) << "each stop went to the engine thread";
}

}  // namespace
}  // namespace sdl3_test

/*
 * Puts a fake host behind the shim and drives the backend through its own record. The bridge
 * callbacks log into one static Recorded, which SetUp resets so that nothing carries over between
 * tests. start takes the setup steps in the order the backend demands: shim, video and window,
 * host, audio policy, main loop. The input helpers pack their arguments into zeroed records for
 * the handlers, and results are read from Recorded, SDL's event queue and the SDL call log.
 */
#include "sdl3_host_fixture.h"

#include <cstring>
#include <mutex>

namespace sdl3_test {
namespace {

std::thread::id g_mainThread;
// Guards Recorded::posted, which the request_stop of any thread appends to.
std::mutex g_postedMutex;

int isMainThread() { return std::this_thread::get_id() == g_mainThread ? 1 : 0; }
// Only queues the task and reports success; nothing runs until the test calls runPostedTasks.
int postMainTask(void *arg, void (*fn)(void *)) {
  std::lock_guard<std::mutex> lock(g_postedMutex);
  recorded().posted.emplace_back(arg, fn);
  return 0;
}
void drainMainTasks() { ++recorded().drains; }
void updateCursor(float x, float y, int visible) {
  recorded().cursors.push_back({x, y, static_cast<float>(visible)});
}
// Reads all four values unchecked, so a null viewport must be stopped before it gets here.
void reportViewport(int width, int height, const int32_t rect[4]) {
  recorded().viewports.push_back({width, height, rect[0], rect[1], rect[2], rect[3]});
}

}  // namespace

Recorded &recorded() {
  static Recorded r;
  return r;
}

OVRenPyAndroidHostBridgeV1 fakeBridge() {
  OVRenPyAndroidHostBridgeV1 bridge;
  // Callbacks not set below stay null.
  std::memset(&bridge, 0, sizeof bridge);
  bridge.magic = OV_RENPY_HOST_BRIDGE_MAGIC;
  bridge.version = OV_RENPY_HOST_BRIDGE_VERSION;
  bridge.size = OV_RENPY_HOST_BRIDGE_SIZE;
  bridge.is_main_thread = isMainThread;
  bridge.post_main_task = postMainTask;
  bridge.drain_main_tasks = drainMainTasks;
  bridge.update_cursor = updateCursor;
  bridge.report_viewport = reportViewport;
  return bridge;
}

void Sdl3HostTest::SetUp() {
  g_mainThread = std::this_thread::get_id();
  recorded() = Recorded{};
}

void Sdl3HostTest::bindShim() {
  // The table is a local that is gone on return, which works because the shim keeps its own copy.
  const OVRenPyAndroidHostBridgeV1 bridge = fakeBridge();
  ops = OVRenPySDL3AndroidBind(&bridge);
  ASSERT_NE(ops, nullptr);
}

void Sdl3HostTest::start(int width, int height) {
  bindShim();
  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_VIDEO));
  window = OVRenPySDL3_CreateWindow("test", width, height, 0);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(backend->bind(&host_view), OV_RENPY_STATUS_OK);
  ASSERT_EQ(backend->configure_audio_policy(0), OV_RENPY_STATUS_OK);
  ASSERT_EQ(backend->begin_main_loop(), OV_RENPY_STATUS_OK);
  // Drops the events and calls of the setup itself.
  takeEvents();
  clearCalls();
}

void Sdl3HostTest::runPostedTasks() {
  std::vector<std::pair<void *, void (*)(void *)>> posted;
  {
    // The queue is swapped out under the lock and run without it: a task that posted another would
    // otherwise lock the same mutex twice. Such a task waits for the next run.
    std::lock_guard<std::mutex> lock(g_postedMutex);
    posted.swap(recorded().posted);
  }
  for (auto &task : posted) task.second(task.first);
}

std::vector<std::string> Sdl3HostTest::calls(const std::vector<std::string> &prefixes) {
  return ov_platform::SDL3CallTexts(prefixes);
}

std::vector<SDL_Event> Sdl3HostTest::takeEvents() {
  std::vector<SDL_Event> events;
  SDL_Event event;
  while (OVRenPySDL3_PollEvent(&event)) events.push_back(event);
  return events;
}

int Sdl3HostTest::pointer(uint32_t type, float x, float y, uint64_t time) {
  OVRenPyInputEventV1 event{};
  event.size = sizeof event;
  event.type = type;
  event.time_ms = time;
  event.x = x;
  event.y = y;
  return backend->send_input(&event);
}

int Sdl3HostTest::key(uint32_t type, int32_t scancode, uint64_t time) {
  OVRenPyInputEventV1 event{};
  event.size = sizeof event;
  event.type = type;
  event.time_ms = time;
  event.code = scancode;
  return backend->send_input(&event);
}

int Sdl3HostTest::command(int32_t code, uint64_t time) { return key(OV_RENPY_INPUT_HOST_COMMAND, code, time); }

int Sdl3HostTest::extended(uint32_t type, int32_t device, int32_t control, float value, float x, float y,
                           uint64_t time) {
  OVRenPyExtendedInputEventV1 event{};
  event.size = sizeof event;
  event.type = type;
  event.time_ms = time;
  event.device = device;
  event.control = control;
  event.value = value;
  event.x = x;
  event.y = y;
  return backend->send_extended_input(&event);
}

int Sdl3HostTest::lifecycle(uint32_t type, uint64_t sequence, uint32_t value) {
  // The fields go size, value, sequence, unlike the order of the arguments.
  const OVRenPyLifecycleDetailsV1 details{sizeof(OVRenPyLifecycleDetailsV1), value, sequence};
  return backend->forward_lifecycle(type, &details);
}

}  // namespace sdl3_test

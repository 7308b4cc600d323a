/*
 * Runs the backend against real SDL while standing in for the host around it: a bridge table whose
 * calls are recorded or queued, a focus source under the tests' control, and stubs for the
 * runtime's log and error entries. SetUp installs the bridge and the focus source, then a test
 * calls start to bring up SDL, the window and the main loop. Input goes in through the backend's
 * own table, and its effects are read from SDL's queue or from the shared record. The record and
 * the focus state belong to the process, not to one fixture object.
 */
#include "sdl2_backend_fixture.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

extern "C" {
#include "host_bridge_client.h"
}
#include "ov_platform/sdl2_additions_control.h"
#include "ov_renpy/runtime_codes.h"
#include "sdl2_backend_seams.h"

namespace sdl2_test {
namespace {

std::thread::id main_thread;
SDL_Window *focused_window = nullptr;
bool window_focused = false;
bool focus_survives_quit = false;
int runtime_token = 0;

// Compares with the thread that ran SetUp, so a call made through off_main is seen as coming from
// a foreign thread.
int is_main_thread() { return std::this_thread::get_id() == main_thread; }
void drain_main_tasks() { ++recorded().drains; }

// Tasks posted from any thread wait here until the test thread runs them.
std::mutex posted_mutex;
std::vector<std::pair<void *, void (*)(void *)>> posted;
// Only queues, even when called on the test thread, so a test decides when the handed-over work
// happens.
int post_main_task(void *arg, void (*fn)(void *)) {
  std::lock_guard<std::mutex> lock(posted_mutex);
  posted.emplace_back(arg, fn);
  return 0;
}
void update_cursor(float x, float y, int visible) { recorded().cursors.push_back({x, y, visible}); }
void report_viewport(int width, int height, const int32_t rect[4]) {
  recorded().viewports.push_back({width, height, rect[0], rect[1], rect[2], rect[3]});
}

SDL_Window *focus() {
  // SDL_Quit destroys the window, so the pointer normally stops being handed out once video is
  // down. With focus_survives_quit set, the answer may be a destroyed window, good for a null test
  // but not for use.
  if (!window_focused || (!focus_survives_quit && SDL_WasInit(SDL_INIT_VIDEO) == 0)) return nullptr;
  return focused_window;
}

void bind_bridge() {
  OVRenPyAndroidHostBridgeV1 table{};
  ov_table_fill_header(&table, OV_RENPY_HOST_BRIDGE_MAGIC, OV_RENPY_HOST_BRIDGE_VERSION, 0);
  table.size = OV_RENPY_HOST_BRIDGE_SIZE;
  table.is_main_thread = is_main_thread;
  table.drain_main_tasks = drain_main_tasks;
  table.post_main_task = post_main_task;
  table.update_cursor = update_cursor;
  table.report_viewport = report_viewport;
  host_bridge_bind(&table);
}

}  // namespace

Recorded &recorded() {
  // Built at first use and never moved; start assigns a fresh value into it, so references to it
  // stay valid.
  static Recorded r;
  return r;
}

size_t run_posted_main_tasks() {
  std::vector<std::pair<void *, void (*)(void *)>> tasks;
  {
    std::lock_guard<std::mutex> lock(posted_mutex);
    // The tasks are swapped out under the lock and run without it. A task that posts again
    // therefore does not deadlock; its new task waits for the next call and is not counted in this
    // one.
    tasks.swap(posted);
  }
  for (auto &task : tasks) task.second(task.first);
  return tasks.size();
}

RenPyRuntime *fake_runtime() { return reinterpret_cast<RenPyRuntime *>(&runtime_token); }

void Sdl2BackendTest::SetUp() {
  // Headless drivers unless the environment names others.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  main_thread = std::this_thread::get_id();
  bind_bridge();
  ov_sdl2_additions_reset();
  // Static, so that the address given to the backend stays valid after SetUp returns.
  static const Sdl2FocusSource source = {focus, focus};
  sdl2_backend_set_focus_source(&source);
}

void Sdl2BackendTest::TearDown() {
  if (SDL_WasInit(0) != 0) SDL_Quit();
}

// A failed ASSERT returns from this function only; the calling test goes on with its next line.
void Sdl2BackendTest::start(int width, int height) {
  // Headless windows never take focus, and without focus SDL drops joystick input.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  window = SDL_CreateWindow("sdl2 backend test", 0, 0, width, height, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  focused_window = window;
  window_focused = true;
  ASSERT_EQ(backend->bind(&host_view), OV_RENPY_STATUS_OK);
  ASSERT_EQ(backend->begin_main_loop(), OV_RENPY_STATUS_OK);
  // Creating the window and binding can leave events and reports behind. Both are cleared last, so
  // that a test sees only what it causes itself.
  drop_queued_events();
  recorded() = Recorded{};
}

void Sdl2BackendTest::restart_sdl() {
  int w = 0, h = 0;
  // Read before SDL_Quit, which destroys the window.
  SDL_GetWindowSize(window, &w, &h);
  SDL_Quit();  // also clears every hint
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  window = SDL_CreateWindow("sdl2 backend test", 0, 0, w, h, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  // Video is running again, so focus() would otherwise hand out the destroyed window.
  focused_window = window;
  drop_queued_events();
}

void Sdl2BackendTest::set_focused(bool focused) { window_focused = focused; }
void Sdl2BackendTest::set_focus_survives_quit(bool survives) { focus_survives_quit = survives; }

std::vector<SDL_Event> Sdl2BackendTest::take(std::initializer_list<Uint32> types) {
  std::vector<SDL_Event> out;
  SDL_Event e;
  // Each event is removed whether it matches or not. A test that wants two types must name both in
  // one call, and take({}) simply empties the queue.
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
    for (Uint32 t : types)
      if (e.type == t) out.push_back(e);
  return out;
}

void Sdl2BackendTest::drop_queued_events() {
  // Pumping first moves pending device events into the queue, where the flush can reach them.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

int Sdl2BackendTest::send_pointer(uint32_t type, float x, float y) {
  OVRenPyInputEventV1 e{};
  e.size = sizeof e;
  e.type = type;
  e.x = x;
  e.y = y;
  return backend->send_input(&e);
}

int Sdl2BackendTest::send_key(uint32_t type, int32_t scancode) {
  OVRenPyInputEventV1 e{};
  e.size = sizeof e;
  e.type = type;
  e.code = scancode;
  return backend->send_input(&e);
}

// A host command has the same shape as a key event: its number travels in the code field.
int Sdl2BackendTest::send_command(int32_t code) { return send_key(OV_RENPY_INPUT_HOST_COMMAND, code); }

int Sdl2BackendTest::send_extended(uint32_t type, int32_t device, int32_t control, float value, float x, float y) {
  OVRenPyExtendedInputEventV1 e{};
  e.size = sizeof e;
  e.type = type;
  e.device = device;
  e.control = control;
  e.value = value;
  e.x = x;
  e.y = y;
  return backend->send_extended_input(&e);
}

int Sdl2BackendTest::lifecycle(uint32_t type, const OVRenPyLifecycleDetailsV1 *details) {
  return backend->forward_lifecycle(type, details);
}

}  // namespace sdl2_test

// The runtime's reporting entries, as the substrate provides them to the backend.
extern "C" void runtime_post_log(RenPyRuntime *rt, uint32_t level, const char *text) {
  EXPECT_EQ(rt, sdl2_test::fake_runtime());
  sdl2_test::recorded().logs.emplace_back(level, text);
}

extern "C" void runtime_set_error(RenPyRuntime *rt, const char *format, ...) {
  EXPECT_EQ(rt, sdl2_test::fake_runtime());
  char text[1024];
  va_list args;
  // Text beyond 1023 characters is cut. Only the latest error is kept, whereas log lines add up.
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sdl2_test::recorded().error = text;
}

/*
 * Implements the host bridge table in memory with two task queues, a settable clock and fixed
 * platform answers. Main-thread tasks wait in a locked queue until the registered engine thread
 * drains them or the test runs them directly. Worker tasks go to one detached thread, started on
 * first use, which runs them in posting order. Both queues release their lock before running a
 * task, so a task may post more work. The queues, clock and counters are shared by the whole
 * process, so they keep their contents from one table to the next.
 */
#include "fake_host_bridge.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace fake_bridge {
namespace {

using Task = std::pair<void (*)(void *), void *>;

// The mutex guards all the other fields. Until registered is set, no thread counts as the engine
// thread, so the drain slot runs nothing.
struct MainQueue {
  std::mutex mutex;
  std::deque<Task> tasks;
  std::thread::id engine_thread;
  bool registered = false;
};

// Process-wide, like the bridge's; leaked so the detached worker never outlives them.
MainQueue &main_queue() {
  static MainQueue *queue = new MainQueue;
  return *queue;
}

// Set on a thread while it is inside drain_main_tasks, so that a task which drains again returns
// at once instead of nesting.
thread_local bool draining = false;
thread_local bool on_worker = false;

// The mutex guards tasks and running. The id is written once, before worker() first returns, and
// is only read afterwards.
struct Worker {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Task> tasks;
  bool running = false;
  std::thread::id id;
};

// The static initialiser runs once even if several threads arrive together, so there is a single
// worker thread. Any first use starts it, including a mere wait or a request for its id.
Worker &worker() {
  static Worker *w = [] {
    auto *created = new Worker;
    std::thread thread([created] {
      on_worker = true;
      std::unique_lock<std::mutex> lock(created->mutex);
      for (;;) {
        // The predicate is tested before sleeping and after each wake-up, so a task posted before
        // the thread got here is not missed and a spurious wake-up does no harm.
        created->changed.wait(lock, [created] { return !created->tasks.empty(); });
        Task task = created->tasks.front();
        created->tasks.pop_front();
        // Set under the same lock as the pop, so no waiter can see an empty queue while the popped
        // task still looks idle.
        created->running = true;
        // The mutex is not recursive, so a task that posts to the worker would deadlock if the
        // lock were still held.
        lock.unlock();
        task.first(task.second);
        lock.lock();
        created->running = false;
        created->changed.notify_all();
      }
    });
    // The id has to be read before detach, after which the thread object no longer refers to the
    // thread.
    created->id = thread.get_id();
    thread.detach();
    return created;
  }();
  return *w;
}

std::atomic<int> drains{0};
std::atomic<double> clock_seconds{0.0};

bool on_engine_thread() {
  MainQueue &q = main_queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  return q.registered && q.engine_thread == std::this_thread::get_id();
}

// Copies the task out and drops the lock on return, so the caller runs it unlocked. Returns false
// and leaves the output alone when the queue is empty.
bool pop_main(Task *task) {
  MainQueue &q = main_queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.tasks.empty()) return false;
  *task = q.tasks.front();
  q.tasks.pop_front();
  return true;
}

int is_main_thread() { return on_engine_thread() ? 1 : 0; }

// A null function is dropped, yet the answer is still 0. Any thread may post.
int post_main_task(void *arg, void (*fn)(void *)) {
  if (fn != nullptr) {
    MainQueue &q = main_queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.tasks.emplace_back(fn, arg);
  }
  return 0;
}

// The call is counted before the checks, so drains from other threads and nested drains count as
// well, although they run nothing.
void drain_main_tasks() {
  ++drains;
  if (!on_engine_thread() || draining) return;
  // The length is fixed before the first task runs. With two tasks queued, of which the first
  // posts a third, two run here and the third waits for the next drain.
  size_t count = queued_main_tasks();
  draining = true;
  Task task;
  for (size_t i = 0; i < count && pop_main(&task); ++i) task.first(task.second);
  draining = false;
}

// The slot takes the argument first and the function second, the reverse of post_to_worker.
void post_worker_task(void *arg, void (*fn)(void *)) { post_to_worker(fn, arg); }
int is_worker_thread() { return on_worker ? 1 : 0; }
double monotonic_seconds() { return clock_seconds.load(); }

int open_url(const char *) { return kOpenUrl; }
int speak(const char *, size_t) { return kSpeak; }
void stop_speech() { ++void_slot_calls().stop_speech; }
const char *preferred_locale() { return kLocale; }
int device_idiom() { return kDeviceIdiom; }
void update_cursor(float, float, int) { ++void_slot_calls().update_cursor; }
int set_text_input(int) { return 1; }
void report_viewport(int, int, const int32_t *) { ++void_slot_calls().report_viewport; }
int activity_focused() { return kActivityFocused; }
int activity_paused() { return kActivityPaused; }
int is_speaking() { return kIsSpeaking; }
int haptic(double) { return kHaptic; }
void first_frame() { ++void_slot_calls().first_frame; }
void wakelock(int) { ++void_slot_calls().wakelock; }
int request_exit(unsigned) { return kRequestExit; }
int exit_requested() { return kExitRequested; }
int lifecycle_ack(const char *) { return kLifecycleAck; }
int map_key(int, int) { return kMapKey; }
int set_game_audio_paused(int) { return kSetGameAudioPaused; }
const char *root_path(unsigned) { return kRootPath; }
const char *adapter_root() { return kAdapterRoot; }
double display_dpi() { return kDisplayDpi; }
int64_t video_create(int, int64_t, int64_t) { return kVideoCreate; }
int video_state(int64_t) { return kVideoState; }
const char *video_error(int64_t) { return kVideoError; }
void video_stop(int64_t) { ++void_slot_calls().video_stop; }
// Ignores the callback it is given and makes the calling thread the engine thread.
void register_main_thread(int (*)(void)) { become_main_thread(); }

}  // namespace

// Value-initialisation leaves the slots null; only the header is filled in.
OVRenPyAndroidHostBridgeV1 empty_table() {
  OVRenPyAndroidHostBridgeV1 t{};
  t.magic = OV_RENPY_HOST_BRIDGE_MAGIC;
  t.version = OV_RENPY_HOST_BRIDGE_VERSION;
  t.size = OV_RENPY_HOST_BRIDGE_SIZE;
  return t;
}

OVRenPyAndroidHostBridgeV1 full_table() {
  OVRenPyAndroidHostBridgeV1 t = empty_table();
  t.register_main_thread = register_main_thread;
  t.is_main_thread = is_main_thread;
  t.post_main_task = post_main_task;
  t.drain_main_tasks = drain_main_tasks;
  t.post_worker_task = post_worker_task;
  t.is_worker_thread = is_worker_thread;
  t.monotonic_seconds = monotonic_seconds;
  t.open_url = open_url;
  t.speak = speak;
  t.stop_speech = stop_speech;
  t.preferred_locale = preferred_locale;
  t.device_idiom = device_idiom;
  t.update_cursor = update_cursor;
  t.set_text_input = set_text_input;
  t.report_viewport = report_viewport;
  t.activity_focused = activity_focused;
  t.activity_paused = activity_paused;
  t.is_speaking = is_speaking;
  t.haptic = haptic;
  t.first_frame = first_frame;
  t.wakelock = wakelock;
  t.request_exit = request_exit;
  t.exit_requested = exit_requested;
  t.lifecycle_ack = lifecycle_ack;
  t.map_key = map_key;
  t.set_game_audio_paused = set_game_audio_paused;
  t.root_path = root_path;
  t.adapter_root = adapter_root;
  t.display_dpi = display_dpi;
  t.video_create = video_create;
  t.video_state = video_state;
  t.video_error = video_error;
  t.video_stop = video_stop;
  return t;
}

// A later call from another thread moves the role to that thread; tasks already queued stay and
// run there.
void become_main_thread() {
  MainQueue &q = main_queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.engine_thread = std::this_thread::get_id();
  q.registered = true;
}

// Does not check the thread or set the draining flag, so a task run here on the engine thread can
// itself drain. With three tasks queued, if the first drains the other two, the next pop fails and
// the answer is 1, which counts only tasks run by this loop.
size_t run_queued_main_tasks() {
  size_t count = queued_main_tasks();
  size_t ran = 0;
  Task task;
  while (ran < count && pop_main(&task)) {
    task.first(task.second);
    ++ran;
  }
  return ran;
}

size_t queued_main_tasks() {
  MainQueue &q = main_queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  return q.tasks.size();
}

int drain_calls() { return drains.load(); }
void set_clock(double seconds) { clock_seconds.store(seconds); }

// Must not be called from a worker task: running stays true until that task returns, so the wait
// would never end.
void wait_for_worker_idle() {
  Worker &w = worker();
  std::unique_lock<std::mutex> lock(w.mutex);
  w.changed.wait(lock, [&w] { return w.tasks.empty() && !w.running; });
}

std::thread::id worker_thread_id() { return worker().id; }

// A null function queues nothing; the wake-up that follows is harmless because every waiter tests
// its condition again.
void post_to_worker(void (*fn)(void *), void *arg) {
  Worker &w = worker();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (fn != nullptr) w.tasks.emplace_back(fn, arg);
  w.changed.notify_all();
}

VoidSlotCalls &void_slot_calls() {
  static VoidSlotCalls *calls = new VoidSlotCalls;
  return *calls;
}

}  // namespace fake_bridge

/*
 * Fills a host bridge table with functions that note their arguments in one process-wide record
 * and return the answers stored there. A test sets answers through record(), lets the code under
 * test call the slots of table(), and then reads the lists and counters. The engine-thread queue
 * is borrowed from the fake bridge, and the posting and counting helpers work on that same queue.
 * Appending to a list takes the record's mutex and the call counters are atomic, so slots can
 * record from several threads.
 */
#include "recording_host_bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "fake_host_bridge.h"

namespace recording_bridge {
namespace {

template <typename T>
void keep(std::vector<T> &list, T value) {
  std::lock_guard<std::mutex> lock(record().mutex);
  list.push_back(std::move(value));
}

int open_url(const char *url) {
  keep(record().urls, std::string(url));
  return record().open_url_answer;
}
int speak(const char *text, size_t length) {
  keep(record().speech, std::string(text, length));
  return record().speak_answer;
}
void stop_speech() { ++record().stop_speech; }
const char *preferred_locale() { return record().locale.c_str(); }
int device_idiom() { return 3; }
int activity_focused() {
  ++record().focused_queries;
  return record().focused;
}
int activity_paused() {
  ++record().paused_queries;
  return record().paused ? 1 : 0;
}
int is_speaking() {
  ++record().speaking_queries;
  return record().speaking;
}
int haptic(double seconds) {
  keep(record().haptics, seconds);
  return record().haptic_answer;
}
void first_frame() { ++record().first_frame; }
void wakelock(int on) { keep(record().wakelocks, on); }
int request_exit(unsigned code) {
  keep(record().exit_codes, code);
  return record().exit_answer;
}
int exit_requested() { return record().exit_requested ? 1 : 0; }
int lifecycle_ack(const char *name) {
  keep(record().lifecycle_acks, std::string(name));
  return record().ack_answer;
}
int map_key(int code, int target) {
  keep(record().key_maps, std::make_pair(code, target));
  return record().map_key_answer;
}
int set_game_audio_paused(int paused) {
  keep(record().audio_pauses, paused);
  return record().audio_pause_answer;
}
const char *root_path(unsigned index) {
  thread_local std::string answer;
  // An empty root is reported as null, so a test makes a root unavailable by clearing its text.
  if (index >= 10 || record().roots[index].empty()) return nullptr;
  answer = record().roots[index];
  return answer.c_str();
}
double display_dpi() { return 480.0; }
int64_t video_create(int fd, int64_t offset, int64_t length) {
  char target[4096] = {0};
  // The file behind the descriptor is looked up during the call, while the descriptor is known to
  // be open.
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink adds no terminator and returns the length, or -1 on failure, which is recorded as an
  // empty target.
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  keep(record().videos, VideoSource{n > 0 ? std::string(target, n) : "", fcntl(fd, F_GETFL), offset, length});
  return record().video_handle;
}
int video_state(int64_t handle) {
  keep(record().video_states, handle);
  return record().video_state;
}
const char *video_error(int64_t) { return record().video_error.c_str(); }
void video_stop(int64_t handle) { keep(record().video_stops, handle); }

}  // namespace

HostRecord &record() {
  // The record is never destroyed, so a late call during process exit still finds it.
  static HostRecord *r = new HostRecord;
  return *r;
}

OVRenPyAndroidHostBridgeV1 table() {
  // Value initialisation leaves each slot that is not assigned below as null.
  OVRenPyAndroidHostBridgeV1 t{};
  t.magic = OV_RENPY_HOST_BRIDGE_MAGIC;
  t.version = OV_RENPY_HOST_BRIDGE_VERSION;
  t.size = OV_RENPY_HOST_BRIDGE_SIZE;
  const OVRenPyAndroidHostBridgeV1 queues = fake_bridge::full_table();
  t.is_main_thread = queues.is_main_thread;
  t.post_main_task = queues.post_main_task;
  t.drain_main_tasks = queues.drain_main_tasks;
  t.open_url = open_url;
  t.speak = speak;
  t.stop_speech = stop_speech;
  t.preferred_locale = preferred_locale;
  t.device_idiom = device_idiom;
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
  t.display_dpi = display_dpi;
  t.video_create = video_create;
  t.video_state = video_state;
  t.video_error = video_error;
  t.video_stop = video_stop;
  return t;
}

void become_main_thread() { fake_bridge::become_main_thread(); }

// The slot takes the argument before the function, the reverse of this helper's order.
void post(void (*fn)(void *), void *arg) { fake_bridge::full_table().post_main_task(arg, fn); }

size_t queued_tasks() { return fake_bridge::queued_main_tasks(); }

int drains() { return fake_bridge::drain_calls(); }

}  // namespace recording_bridge

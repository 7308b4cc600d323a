// A host bridge table for the Python modules' tests: the engine-thread queue is the substrate
// tests' fake bridge's (the thread that calls become_main_thread is the engine thread); every
// platform slot answers what the test sets and records what it was called with. Root texts live
// in one thread-local buffer that each root query overwrites, as the bridge's do.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ov_renpy/host_bridge.h"

namespace recording_bridge {

struct VideoSource {
  std::string target;  // what the descriptor named (its /proc link)
  int flags;           // its status flags
  int64_t offset, length;
};

// Guarded by mutex where a slot may be called off the engine thread.
struct HostRecord {
  std::mutex mutex;
  std::vector<std::string> urls, speech, lifecycle_acks;
  std::vector<double> haptics;
  std::vector<unsigned> exit_codes;
  std::vector<int> wakelocks, audio_pauses;
  std::vector<std::pair<int, int>> key_maps;
  std::vector<VideoSource> videos;
  std::vector<int64_t> video_states, video_stops;
  std::atomic<int> stop_speech{0}, first_frame{0}, focused_queries{0}, speaking_queries{0}, paused_queries{0};

  // Answers.
  std::atomic<int> open_url_answer{1}, speak_answer{1}, focused{1}, speaking{1}, haptic_answer{1}, exit_answer{1};
  std::atomic<bool> paused{false}, exit_requested{false};
  std::atomic<int> ack_answer{1}, map_key_answer{1}, audio_pause_answer{1};
  std::string locale = "de-DE";
  std::string roots[10];
  int64_t video_handle = 77;
  int video_state = 1;
  std::string video_error = "decoder gave up";
};

HostRecord &record();
OVRenPyAndroidHostBridgeV1 table();

void become_main_thread();
// Posts a task as the bridge would, from any thread.
void post(void (*fn)(void *), void *arg);
size_t queued_tasks();
// How often the drain slot was called.
int drains();

}  // namespace recording_bridge

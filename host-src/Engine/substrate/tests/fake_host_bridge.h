// A stand-in for the engine bridge's host table: the thread that calls become_main_thread is the
// engine thread, with a main-thread FIFO that drains as the bridge's does (engine thread only, no
// re-entry, up to the tail seen at the start); one worker thread runs worker tasks in order; the
// clock is set by the test; every platform slot answers a value of its own and counts its calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

#include "ov_renpy/host_bridge.h"

namespace fake_bridge {

// A table with every slot set.
OVRenPyAndroidHostBridgeV1 full_table();
// A table with a valid header and every slot null.
OVRenPyAndroidHostBridgeV1 empty_table();

void become_main_thread();
// Runs the main-thread tasks queued now (not those they post); answers how many ran.
size_t run_queued_main_tasks();
size_t queued_main_tasks();
// How often the drain slot was called, and how often it ran on the engine thread.
int drain_calls();
void set_clock(double seconds);
// Waits until the worker queue is empty and no worker task runs.
void wait_for_worker_idle();
std::thread::id worker_thread_id();
// Posts a task to the worker as the bridge would (for tests that need to run on it).
void post_to_worker(void (*fn)(void *), void *arg);

// The values the platform slots answer when forwarded.
constexpr int kOpenUrl = 11;
constexpr int kSpeak = 12;
constexpr const char *kLocale = "de-DE";
constexpr int kDeviceIdiom = 3;
constexpr int kActivityFocused = 0;
constexpr int kActivityPaused = 1;
constexpr int kIsSpeaking = 1;
constexpr int kHaptic = 1;
constexpr int kRequestExit = 1;
constexpr int kExitRequested = 1;
constexpr int kLifecycleAck = 1;
constexpr int kMapKey = 1;
constexpr int kSetGameAudioPaused = 1;
constexpr const char *kRootPath = "/fake/root";
constexpr const char *kAdapterRoot = "/fake/adapters";
constexpr double kDisplayDpi = 480.0;
constexpr long long kVideoCreate = 77;
constexpr int kVideoState = 2;
constexpr const char *kVideoError = "fake video error";

// Calls of the slots that answer nothing.
struct VoidSlotCalls {
  std::atomic<int> stop_speech{0}, update_cursor{0}, report_viewport{0}, first_frame{0}, wakelock{0}, video_stop{0};
};
VoidSlotCalls &void_slot_calls();

}  // namespace fake_bridge

// Times input on its way into a whole session: from the Java input native (called through the JVM)
// to the key event entering the SDL event queue that the stand-in engine reads, with the engine
// idle (asleep in SDL's event wait: each input is sent at a random moment of the wait, once the
// engine has pumped again after the last one) and busy (running Python without reading events,
// inputs back to back), and the cost of one snapshot call during a session. Beside each input figure stands its floor, measured in the same
// run: a bare hand-off from one thread to another that waits on a mutex and condition variable.
// Figures one a line with their units; not a test.
#include <SDL.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ov_jvm/jvm_harness.h"
#include "ov_renpy/runtime_codes.h"
#include "testing/game_session_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEventsPerPhase = 2000;
constexpr int kSnapshotCalls = 2000;
constexpr int kMeasuredScancode = 4;  // A: the benchmark's events
constexpr int kNextPhaseScancode = 5;  // B: ends the idle phase
constexpr auto kArrivalWait = std::chrono::seconds(10);
// The idle phase sends each input this long at most after the engine's first pump of its wait:
// about one period of SDL's polling wait (SDL_Delay(1) between pumps), so inputs land at every
// moment of it.
constexpr int kLongestIdlePauseMicros = 1000;

// Written by the engine thread in SDL's event watch, read by the benchmark thread.
std::atomic<uint64_t> g_arrivals{0};
std::atomic<int64_t> g_lastArrivalNanos{0};
std::atomic<uint64_t> g_pumps{0};  // poll sentinels: SDL pushes one as the engine pumps in its wait

int64_t nanosNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int SDLCALL watchArrivals(void *, SDL_Event *event) {
  if ((event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) && event->key.keysym.scancode == kMeasuredScancode) {
    g_lastArrivalNanos.store(nanosNow());
    g_arrivals.fetch_add(1);
  } else if (event->type == SDL_POLLSENTINEL) {
    g_pumps.fetch_add(1);
  }
  return 1;
}

class NativeRenPy {
 public:
  NativeRenPy() : env_(ov::jvm::env()) {
    jclass local = ov::jvm::findClass(env_, "com/nurv/orvale/engine/renpy/NativeRenPy");
    type_ = static_cast<jclass>(env_->NewGlobalRef(local));
    env_->DeleteLocalRef(local);
    input_ = env_->GetStaticMethodID(type_, "input", "(IIIIFFJ)V");
    snapshot_ = env_->GetStaticMethodID(type_, "snapshot", "()Ljava/lang/String;");
    stop_ = env_->GetStaticMethodID(type_, "stop", "()V");
    ov::jvm::throwIfException(env_, "NativeRenPy methods");
  }
  // Each call checks for an exception before the next JNI call, as an application must: under
  // -Xcheck:jni an unchecked one makes the VM print a warning with its native stack at every later
  // call, which costs hundreds of microseconds and would be timed as input.
  void key(int type, int scancode) {
    env_->CallStaticVoidMethod(type_, input_, type, 0, scancode, 0, 0.0f, 0.0f, static_cast<jlong>(0));
    check("NativeRenPy.input");
  }
  void snapshot() {
    env_->DeleteLocalRef(env_->CallStaticObjectMethod(type_, snapshot_));
    check("NativeRenPy.snapshot");
  }
  void stop() {
    env_->CallStaticVoidMethod(type_, stop_);
    check("NativeRenPy.stop");
  }

 private:
  void check(const char *what) {
    if (env_->ExceptionCheck()) ov::jvm::throwIfException(env_, what);
  }

  JNIEnv *env_;
  jclass type_;
  jmethodID input_, snapshot_, stop_;
};

template <typename Done>
void spinUntil(Done done, const char *failure) {
  const auto deadline = Clock::now() + kArrivalWait;
  while (!done()) {
    if (Clock::now() > deadline) throw std::runtime_error(failure);
    std::this_thread::yield();
  }
}

enum class Engine { kIdle, kBusy };

// Microseconds from each input call to its event's arrival in SDL's queue, one event at a time.
// Sent back to back, an input would meet the idle engine on its way back into the wait, not
// asleep in it.
std::vector<double> measureLatencies(NativeRenPy &natives, Engine engine) {
  std::mt19937 random(20261219);
  std::uniform_int_distribution<int> pauseMicros(0, kLongestIdlePauseMicros);
  std::vector<double> latencies;
  for (int i = 0; i < kEventsPerPhase; ++i) {
    if (engine == Engine::kIdle) {
      const uint64_t pumps = g_pumps.load();
      spinUntil([pumps] { return g_pumps.load() != pumps; }, "the idle engine never pumped SDL's events");
      std::this_thread::sleep_for(std::chrono::microseconds(pauseMicros(random)));
    }
    const uint64_t before = g_arrivals.load();
    const int64_t sent = nanosNow();
    natives.key(i % 2 == 0 ? OV_RENPY_INPUT_KEY_DOWN : OV_RENPY_INPUT_KEY_UP, kMeasuredScancode);
    spinUntil([before] { return g_arrivals.load() != before; }, "an input event never reached SDL's queue");
    latencies.push_back(static_cast<double>(g_lastArrivalNanos.load() - sent) / 1000.0);
  }
  return latencies;
}

// Microseconds from notifying a condition variable to the waiting thread running, one at a time.
std::vector<double> measureHandOffs() {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t posted = 0, seen = 0;
  int64_t sentAt = 0;
  std::vector<double> latencies;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (int i = 0; i < kEventsPerPhase; ++i) {
      changed.wait(lock, [&] { return posted != seen; });
      latencies.push_back(static_cast<double>(nanosNow() - sentAt) / 1000.0);
      seen = posted;
      changed.notify_all();
    }
  });
  for (int i = 0; i < kEventsPerPhase; ++i) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return posted == seen; });
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(100));  // let the waiter sleep, as the engine does
    lock.lock();
    sentAt = nanosNow();
    ++posted;
    changed.notify_all();
  }
  waiter.join();
  return latencies;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
  return values[index];
}

std::string figure(const char *what, double value, const char *unit) {
  char line[160];
  std::snprintf(line, sizeof line, "%s: %.1f %s", what, value, unit);
  return line;
}

// One input figure beside the hand-off's at the same percentile, and their ratio.
std::string againstFloor(const std::string &what, const std::vector<double> &measured, const std::vector<double> &floor,
                         double fraction) {
  char line[240];
  const double value = percentile(measured, fraction), base = percentile(floor, fraction);
  std::snprintf(line, sizeof line, "%s: %.1f us; hand-off floor: %.1f us; ratio %.1f", what.c_str(), value, base,
                value / base);
  return line;
}

void awaitLine(const bridge_test::GameSession &session, const std::string &line) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (session.logFile("log.txt").find(line + "\n") == std::string::npos) {
    if (Clock::now() > deadline) throw std::runtime_error("the engine never logged " + line);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::vector<std::string> run() {
  bridge_test::GameSetup setup;
  setup.steps = {R"({"do": "read_events", "timeout": 120, "until": {"type": "keyup", "scancode": 5}})",
                R"({"do": "busy", "seconds": 120})"};
  bridge_test::GameSession session(setup);
  NativeRenPy natives;
  if (!session.prepare().empty()) throw std::runtime_error("prepare threw");
  session.startSdlMain();
  awaitLine(session, "read: ready");
  SDL_AddEventWatch(watchArrivals, nullptr);

  const std::vector<double> idleFloor = measureHandOffs();
  const std::vector<double> idle = measureLatencies(natives, Engine::kIdle);
  const auto snapshotStart = Clock::now();
  for (int i = 0; i < kSnapshotCalls; ++i) natives.snapshot();
  const double snapshotMicros =
      std::chrono::duration<double, std::micro>(Clock::now() - snapshotStart).count() / kSnapshotCalls;

  natives.key(OV_RENPY_INPUT_KEY_DOWN, kNextPhaseScancode);
  natives.key(OV_RENPY_INPUT_KEY_UP, kNextPhaseScancode);
  awaitLine(session, "busy: begun");
  const std::vector<double> busyFloor = measureHandOffs();
  const std::vector<double> busy = measureLatencies(natives, Engine::kBusy);
  natives.stop();
  session.awaitCompletion();
  session.joinSdlMain();
  SDL_DelEventWatch(watchArrivals, nullptr);

  const std::string count = " (" + std::to_string(kEventsPerPhase) + " key events)";
  return {againstFloor("input to SDL queue, engine idle, median" + count, idle, idleFloor, 0.5),
          againstFloor("input to SDL queue, engine idle, 99th percentile", idle, idleFloor, 0.99),
          againstFloor("input to SDL queue, engine busy, median" + count, busy, busyFloor, 0.5),
          againstFloor("input to SDL queue, engine busy, 99th percentile", busy, busyFloor, 0.99),
          figure(("snapshot call during a session, mean of " + std::to_string(kSnapshotCalls)).c_str(), snapshotMicros,
                 "us")};
}

}  // namespace

int main() {
  // The bridge's own audio driver choice fails on this machine; headless video.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  try {
    const std::vector<std::string> lines = run();
    // The JVM harness reports each -Xcheck:jni warning as a failure; its stack print alone would
    // distort every figure after it.
    if (::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed())
      throw std::runtime_error("the JVM warned of JNI misuse (-Xcheck:jni)");
    for (const std::string &line : lines) std::printf("%s\n", line.c_str());
  } catch (const std::exception &error) {
    std::fprintf(stderr, "input latency benchmark: %s\n", error.what());
    return 1;
  }
  return 0;
}

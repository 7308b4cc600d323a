// A long day of the application in one process, shortened: many sessions, each stopped at a
// random moment or left to end by itself, while several Java threads call every native that
// reaches the engine thread throughout, and SDL's activity is re-created (a new SDL thread) every
// few sessions. Each session must end within its deadline and leave the next one playable; the
// process must not gather descriptors, threads or memory. OV_SOAK_SESSIONS and OV_SOAK_SEED
// lengthen or vary a run (scripts/soak.sh).
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ov_jvm/jvm_harness.h"
#include "ov_renpy/runtime_codes.h"
#include "testing/game_session_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

using bridge_test::GameSession;
using bridge_test::GameSetup;
namespace natives = bridge_test::natives;

constexpr int kJavaThreads = 8;
constexpr int kSessionsPerSdlThread = 4;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSessionDeadlineSeconds = 120;  // instrumented code runs several times slower
#else
constexpr double kSessionDeadlineSeconds = 30;
#endif

int envNumber(const char *name, int fallback) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

size_t entriesIn(const char *directory) {
  size_t count = 0;
  if (DIR *dir = opendir(directory)) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

long residentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// One Java thread's calls: every native that posts to the engine thread, and the snapshot.
void callNatives(std::mt19937 &random, jobject surface) {
  const int device = static_cast<int>(random() % 2);
  switch (random() % 12) {
    case 0: natives::input(OV_RENPY_INPUT_POINTER_DOWN, 0, 0, 0, 0.5f, 0.5f, 0); break;
    case 1: natives::input(OV_RENPY_INPUT_POINTER_UP, 0, 0, 0, 0.5f, 0.5f, 0); break;
    case 2: natives::input(OV_RENPY_INPUT_KEY_DOWN + static_cast<int>(random() % 2), 0, 4, 0, 0, 0, 0); break;
    case 3: natives::text(std::string("soak")); break;
    case 4: natives::extended(OV_RENPY_EXT_CONTROLLER_ATTACH, device, 0, 0, 0, 0, 0); break;
    case 5: natives::extended(OV_RENPY_EXT_CONTROLLER_DETACH, device, 0, 0, 0, 0, 0); break;
    case 6: natives::extended(OV_RENPY_EXT_CONTROLLER_BUTTON, device, 0, 0, 1, 0, 0); break;
    case 7: natives::lifecycle(random() % 2 == 0 ? OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN
                                                  : OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END,
                               1, static_cast<int64_t>(random() % 4)); break;
    case 8: natives::lifecycle(OV_RENPY_LIFECYCLE_SURFACE_CHANGED, 0, 0); break;
    case 9: natives::surface(surface, 1280, 720, 4); break;
    case 10: natives::setAudioVolume(static_cast<float>(random() % 100) / 100.0f); break;
    default: bridge_test::takeSnapshot(); break;
  }
}

// Sessions of the module set setId (empty: the substrate's own).
void soak(const std::string &setId) {
  const int sessions = envNumber("OV_SOAK_SESSIONS", 24);
  std::mt19937 random(static_cast<unsigned>(envNumber("OV_SOAK_SEED", 20261219)));
  std::atomic<bool> running{true};
  std::vector<std::thread> java;
  // Ends the Java threads on every way out, a failed assertion included.
  struct JoinJava {
    std::atomic<bool> &running;
    std::vector<std::thread> &threads;
    ~JoinJava() {
      running.store(false);
      for (std::thread &thread : threads) {
        if (thread.joinable()) thread.join();
      }
    }
  } joinJava{running, java};

  size_t descriptorsAfterFirst = 0, threadsAfterFirst = 0;
  long residentAfterFirst = 0;
  for (int n = 0; n < sessions; ++n) {
    if (n > 0 && n % kSessionsPerSdlThread == 0) bridge_test::moveToNewSdlThread();
    // The game waits for a tap it never gets, then works, then ends by itself: a stop may come
    // while it waits, while it is busy, or never.
    GameSetup setup;
    setup.setId = setId;
    setup.steps = {R"({"do": "startup"})",
                   R"({"do": "read_events", "timeout": 0.3, "until": {"type": "keyup", "scancode": 99}})",
                   R"({"do": "busy", "seconds": 0.2})", R"({"do": "exit", "code": 0})"};
    GameSession session(setup);
    ASSERT_EQ(session.prepare(), "") << n;
    session.startSdlMain();
    if (java.empty()) {
      for (int t = 0; t < kJavaThreads; ++t) {
        java.emplace_back([&running, t] {
          JNIEnv *env = ov::jvm::env();
          std::mt19937 own(static_cast<unsigned>(t) * 7919u + 1u);
          jobject surface = natives::newSurface(1280, 720);
          while (running.load()) {
            callNatives(own, surface);
            std::this_thread::sleep_for(std::chrono::microseconds(own() % 200));
          }
          natives::deleteGlobal(surface);
          (void)env;
        });
      }
    }
    const int stopAfterMs = static_cast<int>(random() % 900);  // past the game's own end: no stop
    const auto stopAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopAfterMs);
    bool stopped = false;
    session.awaitCompletion(
        [&](const bridge_test::Snapshot &) {
          if (!stopped && std::chrono::steady_clock::now() >= stopAt) {
            stopped = true;
            natives::stop();
          }
        },
        kSessionDeadlineSeconds);
    ASSERT_TRUE(session.snapshots().back().completed) << n << ": the session missed its deadline";
    const int result = session.joinSdlMain();
    EXPECT_EQ(result, 0) << n << ": " << session.snapshots().back().json;
    EXPECT_EQ(session.snapshots().back().state, OV_RENPY_STATE_FINISHED) << n << ": " << session.snapshots().back().json;
    if (n == 0) {
      descriptorsAfterFirst = entriesIn("/proc/self/fd");
      threadsAfterFirst = entriesIn("/proc/self/task");
      residentAfterFirst = residentKb();
    }
  }
  running.store(false);
  for (std::thread &thread : java) thread.join();
  java.clear();

  // A few descriptors and threads may come and go with the JVM; a leak per session would not.
  EXPECT_LE(entriesIn("/proc/self/fd"), descriptorsAfterFirst + 8);
  EXPECT_LE(entriesIn("/proc/self/task"), threadsAfterFirst + 4);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A sanitizer's own bookkeeping (ASan's quarantine, TSan's shadow) grows with every allocation.
  EXPECT_LE(residentKb(), residentAfterFirst + 96 * 1024) << "resident memory grew past the bound";
#endif
}

TEST(SoakTest, ManySessionsWithJavaThreadsCallingThroughoutAndNewSdlThreads) { soak(""); }

// The same on the application's SDL 3 catalog: the SDL 3 host is bound, its backend runs every
// session, and the Java threads' wakes reach it.
TEST(SoakTest, ManySdl3SessionsWithJavaThreadsCallingThroughoutAndNewSdlThreads) {
  soak("renpy-8.6.0.26121501-cp312-android");
}

}  // namespace

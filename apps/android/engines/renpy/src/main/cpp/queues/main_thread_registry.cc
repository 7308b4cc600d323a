#include "queues/main_thread_registry.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "queues/engine_queues.h"

namespace ov_bridge {
namespace {

// A process-unique identity of the calling thread: std::thread::id values come back once a
// thread has ended, so a later thread could pass for an engine thread that is gone.
uint64_t thisThreadToken() {
  static std::atomic<uint64_t> lastToken{0};
  thread_local const uint64_t token = ++lastToken;
  return token;
}

// Guarded by g_registryMutex; never held while another lock is taken or a wake runs. A
// registration is replaced by the next one and never cleared.
std::mutex g_registryMutex;
bool g_registered = false;
uint64_t g_engineThread = 0;
WakeFunction g_wake = nullptr;

}  // namespace

WakeFunction registeredWake() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  return g_wake;
}

}  // namespace ov_bridge

using namespace ov_bridge;

extern "C" void ov_renpy_android_register_main_thread(int (*wake)(void)) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  g_engineThread = thisThreadToken();
  g_wake = wake;
  g_registered = true;
}

extern "C" int ov_renpy_android_is_main_thread(void) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  return g_registered && g_engineThread == thisThreadToken() ? 1 : 0;
}

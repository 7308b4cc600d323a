#include "queues/main_thread_registry.h"

#include <mutex>
#include <thread>

#include "queues/engine_queues.h"

namespace ov_bridge {
namespace {

// Guarded by g_registryMutex; never held while another lock is taken or a wake runs. A
// registration is replaced by the next one and never cleared.
std::mutex g_registryMutex;
bool g_registered = false;
std::thread::id g_engineThread;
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
  g_engineThread = std::this_thread::get_id();
  g_wake = wake;
  g_registered = true;
}

extern "C" int ov_renpy_android_is_main_thread(void) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  return g_registered && g_engineThread == std::this_thread::get_id() ? 1 : 0;
}

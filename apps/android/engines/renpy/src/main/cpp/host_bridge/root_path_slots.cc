// root_path and adapter_root.
#include <array>
#include <memory>
#include <string>

#include "host_bridge/session_slots.h"
#include "session/session_slots.h"

using namespace ov_bridge;

extern "C" const char *ov_renpy_android_root_path(unsigned index) {
  std::shared_ptr<Session> session = currentSession();
  if (session == nullptr || index >= session->roots.size() || index >= kRootCount) return nullptr;
  // Owned by the calling thread: made on its first successful call, freed when it exits.
  thread_local std::array<std::string, kRootCount> slots;
  slots[index] = session->roots[index];
  return slots[index].c_str();
}

extern "C" const char *ov_renpy_android_adapter_root(void) { return ov_renpy_android_root_path(kAdapterRoot); }

// A thread of the bridge that lives as long as the process (the worker, the pacing of the
// interpreter's drains): detached, never joined. Failure to start it aborts the process.
#ifndef OV_BRIDGE_PROCESS_THREAD_H
#define OV_BRIDGE_PROCESS_THREAD_H

#include <cstdlib>
#include <system_error>
#include <thread>

namespace ov_bridge {

inline void startProcessThread(void (*body)()) {
  try {
    std::thread(body).detach();
  } catch (const std::system_error &) {
    std::abort();
  }
}

}  // namespace ov_bridge

#endif

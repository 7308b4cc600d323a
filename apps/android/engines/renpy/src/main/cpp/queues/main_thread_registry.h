// Which thread is the engine thread, and the function that wakes it.
#ifndef OV_BRIDGE_MAIN_THREAD_REGISTRY_H
#define OV_BRIDGE_MAIN_THREAD_REGISTRY_H

namespace ov_bridge {

using WakeFunction = int (*)(void);

// The registered wake function, or null (also before any registration).
WakeFunction registeredWake();

}  // namespace ov_bridge

#endif

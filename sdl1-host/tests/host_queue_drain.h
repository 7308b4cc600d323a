// Every record the host event queue holds, oldest first, taken out of it.
#ifndef OV_SDL1_TEST_HOST_QUEUE_DRAIN_H
#define OV_SDL1_TEST_HOST_QUEUE_DRAIN_H

#include <vector>

#include "ov_renpy/sdl1_host.h"

inline std::vector<HostEvent> DrainHostEvents() {
  std::vector<HostEvent> out;
  for (;;) {
    HostEvent e{};
    e.size = OV_SDL1_HOST_EVENT_SIZE;
    if (OVRenPySDL1HostDequeueEvent(&e) != 1) break;
    out.push_back(e);
  }
  return out;
}

#endif

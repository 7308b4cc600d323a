// The Session's ring of recent log lines that snapshot hands to Java.
#ifndef OV_BRIDGE_LOG_RING_H
#define OV_BRIDGE_LOG_RING_H

#include <cstddef>
#include <deque>
#include <string>

namespace ov_bridge {

constexpr size_t kLogRingCapacity = 128;

// Appends line, first dropping the oldest entry when the ring is full. The caller holds the
// Session's statusMutex.
void appendToLogRing(std::deque<std::string> &logs, std::string line);

}  // namespace ov_bridge

#endif

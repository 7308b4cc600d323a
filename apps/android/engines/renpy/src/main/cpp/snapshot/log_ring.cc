/*
 * Keeps a bounded queue of log lines by evicting from the front before appending.
 */
#include "snapshot/log_ring.h"

#include <utility>

namespace ov_bridge {

void appendToLogRing(std::deque<std::string> &logs, std::string line) {
  while (logs.size() >= kLogRingCapacity) logs.pop_front();
  logs.push_back(std::move(line));
}

}  // namespace ov_bridge

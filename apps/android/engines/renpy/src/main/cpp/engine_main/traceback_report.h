// The engine's own uncaught-exception report: a traceback.txt in the log root or the save root
// that appeared or changed during the session.
#ifndef OV_BRIDGE_TRACEBACK_REPORT_H
#define OV_BRIDGE_TRACEBACK_REPORT_H

#include <string>

#include "session/session.h"

namespace ov_bridge {

struct TracebackFingerprints {
  std::string logRoot;   // of <log root>/traceback.txt
  std::string saveRoot;  // of <save root>/traceback.txt
};

// Before create.
TracebackFingerprints takeTracebackFingerprints(const Session &session);

// After the run: each file that differs from its earlier fingerprint and holds the engine's
// "uncaught exception occurred" goes whole into the Session's log ring; the first such file marks
// the session failed unless a failure was reported before.
void reportNewTracebacks(Session &session, const TracebackFingerprints &before);

}  // namespace ov_bridge

#endif

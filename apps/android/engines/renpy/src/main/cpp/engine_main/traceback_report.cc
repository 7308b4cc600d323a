/*
 * Detects an uncaught script error by comparing fingerprints of the engine's traceback files taken
 * before and after a run. The caller holds the earlier pair and passes it back in, so nothing is
 * kept here between the two calls.
 */
#include "engine_main/traceback_report.h"

#include <mutex>

#include "engine_main/file_fingerprint.h"
#include "snapshot/log_ring.h"
#include "snapshot/session_failure.h"

namespace ov_bridge {
namespace {

constexpr char kUncaughtPhrase[] = "uncaught exception occurred";

std::string tracebackPath(const Session &session, RootIndex root) { return session.roots[root] + "/traceback.txt"; }

void reportIfNew(Session &session, RootIndex root, const std::string &before) {
  std::string content;
  const std::string now = readFileFingerprint(tracebackPath(session, root), &content);
  // An empty fingerprint ends the check, and one equal to the earlier value means the file did not
  // change during the run, so an old traceback is not blamed on this session.
  if (now.empty() || now == before || content.find(kUncaughtPhrase) == std::string::npos) return;
  if (!session.errorReported.load()) {
    reportSessionFailure(session, "Ren'Py reported an uncaught script exception. See traceback in logs.");
  }
  std::lock_guard<std::mutex> lock(session.statusMutex);
  appendToLogRing(session.logs, std::move(content));
}

}  // namespace

TracebackFingerprints takeTracebackFingerprints(const Session &session) {
  return TracebackFingerprints{readFileFingerprint(tracebackPath(session, kLogRoot), nullptr),
                               readFileFingerprint(tracebackPath(session, kSaveRoot), nullptr)};
}

void reportNewTracebacks(Session &session, const TracebackFingerprints &before) {
  reportIfNew(session, kLogRoot, before.logRoot);
  reportIfNew(session, kSaveRoot, before.saveRoot);
}

}  // namespace ov_bridge

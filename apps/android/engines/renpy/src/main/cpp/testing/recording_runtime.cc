/*
 * Stands in for the runtime behind a session: a fixed table of functions, each of which copies its
 * arguments into a RuntimeCall and appends it to one log. install points a session at that table
 * and at a token handle, and from then on calls made through the session's api end up in record. A
 * test's own notes go through record too, so their order against the runtime calls is kept. The
 * log and the input status are shared by the whole process, the log under a mutex and the status
 * as an atomic.
 */
#include "testing/recording_runtime.h"

#include <atomic>
#include <mutex>

namespace bridge_test {
namespace {

// Any thread appends; guarded by g_mutex.
std::mutex g_mutex;
std::vector<RuntimeCall> g_calls;
int g_handleToken;
std::atomic<int> g_inputAnswer{0};  // what the three input calls answer

// Reads the thread id itself, so it has to run on the thread that made the call.
RuntimeCall begin(const char *name, RenPyRuntime *runtime) {
  RuntimeCall call;
  call.name = name;
  call.runtime = runtime;
  call.thread = std::this_thread::get_id();
  return call;
}

// Answers 0 so that callbacks without a settable status can return its result directly.
int record(RuntimeCall call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back(std::move(call));
  return 0;
}

int requestStop(RenPyRuntime *rt) { return record(begin("request_stop", rt)); }

int sendInput(RenPyRuntime *rt, const OVRenPyInputEventV1 *event) {
  RuntimeCall call = begin("send_input", rt);
  // Copied by value, so the entry does not depend on the caller's event after the call.
  call.input = *event;
  record(std::move(call));
  return g_inputAnswer.load();
}

int sendText(RenPyRuntime *rt, const char *utf8, uint32_t length) {
  RuntimeCall call = begin("send_text", rt);
  // Takes exactly length bytes, so no terminator is needed and embedded zero bytes are kept.
  call.text.assign(utf8, length);
  record(std::move(call));
  return g_inputAnswer.load();
}

int sendExtended(RenPyRuntime *rt, const OVRenPyExtendedInputEventV1 *event) {
  RuntimeCall call = begin("send_extended_input", rt);
  call.extended = *event;
  record(std::move(call));
  return g_inputAnswer.load();
}

int updateGeometry(RenPyRuntime *rt, const OVRenPyHostGeometryV1 *geometry) {
  RuntimeCall call = begin("update_host_geometry", rt);
  call.geometry = *geometry;
  return record(std::move(call));
}

int forwardLifecycle(RenPyRuntime *rt, uint32_t type, const OVRenPyLifecycleDetailsV1 *details) {
  RuntimeCall call = begin("forward_lifecycle_with_details", rt);
  call.lifecycleType = type;
  call.details = *details;
  return record(std::move(call));
}

OVRenPyRuntimeApiV1 makeApi() {
  // Zeroed first, so a table entry not assigned below is null.
  OVRenPyRuntimeApiV1 api{};
  api.request_stop = requestStop;
  api.send_input = sendInput;
  api.send_text = sendText;
  api.send_extended_input = sendExtended;
  api.update_host_geometry = updateGeometry;
  api.forward_lifecycle_with_details = forwardLifecycle;
  return api;
}
const OVRenPyRuntimeApiV1 g_api = makeApi();

}  // namespace

void RecordingRuntime::install(ov_bridge::Session &session) {
  // Held over both assignments, so a holder of runtimeMutex never sees the table without its
  // handle.
  std::lock_guard<std::mutex> lock(session.runtimeMutex);
  session.api = &g_api;
  session.runtime = handle();
}

void RecordingRuntime::answerInput(int status) { g_inputAnswer.store(status); }

// Only the token's address matters; nothing here reads through the handle.
RenPyRuntime *RecordingRuntime::handle() { return reinterpret_cast<RenPyRuntime *>(&g_handleToken); }

void RecordingRuntime::note(const std::string &what) {
  RuntimeCall call;
  call.name = what;
  call.thread = std::this_thread::get_id();
  record(std::move(call));
}

std::vector<RuntimeCall> RecordingRuntime::calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

std::vector<RuntimeCall> RecordingRuntime::calls(const std::string &name) {
  std::vector<RuntimeCall> matching;
  // calls() returns a copy, so moving entries out of it leaves the log whole.
  for (RuntimeCall &call : calls()) {
    if (call.name == name) matching.push_back(std::move(call));
  }
  return matching;
}

std::vector<std::string> RecordingRuntime::names() {
  std::vector<std::string> names;
  for (const RuntimeCall &call : calls()) names.push_back(call.name);
  return names;
}

}  // namespace bridge_test

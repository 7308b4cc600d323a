/*
 * Gets the presented-frame count and renders the Session as JSON, two steps guarded by different
 * mutexes. The count is read under runtimeMutex and handed to the writer as a plain number, while
 * the writer reads the status fields under the caller's statusMutex. Neither step therefore needs
 * both locks at once.
 */
#include "snapshot/snapshot_json.h"

#include <mutex>

#include "snapshot/json_quote.h"

namespace ov_bridge {
namespace {

// Writes the object key by key: a brace before the first, a comma before every later one.
class JsonObjectWriter {
 public:
  // Keeps a reference, so the string must outlive the writer; text added to it directly lands
  // between the writer's own pieces.
  explicit JsonObjectWriter(std::string &out) : out_(out) {}

  // Writes the name unescaped, so it must not need escaping. The first call gives {"state": and
  // the next ,"reason": with the value left to the caller.
  void key(const char *name) {
    out_ += first_ ? '{' : ',';
    first_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
  }
  void signedValue(const char *name, int64_t value) {
    key(name);
    out_ += std::to_string(value);
  }
  void unsignedValue(const char *name, uint64_t value) {
    key(name);
    out_ += std::to_string(value);
  }
  void boolValue(const char *name, bool value) {
    key(name);
    out_ += value ? "true" : "false";
  }
  void textValue(const char *name, const std::string &value) {
    key(name);
    appendJsonQuoted(out_, value);
  }

 private:
  std::string &out_;
  bool first_ = true;
};

}  // namespace

uint64_t livePresentedFrames(Session &session) {
  // No runtime, no function table or a table without this entry all count as 0 frames.
  if (session.runtime == nullptr || session.api == nullptr || session.api->interaction_state == nullptr) return 0;
  OVRenPyInteractionStateV1 state{};
  // The record states its own size before the call. A non-zero result discards whatever was filled
  // in.
  state.size = OV_RENPY_INTERACTION_STATE_SIZE;
  return session.api->interaction_state(session.runtime, &state) == 0 ? state.presented_frames : 0;
}

uint64_t presentedFrames(Session &session) {
  std::lock_guard<std::mutex> lock(session.runtimeMutex);
  // Locks runtimeMutex itself, so a caller must not already hold it. A live runtime that gives no
  // answer yields 0, not the final count.
  return session.runtime != nullptr ? livePresentedFrames(session) : session.finalPresentedFrames;
}

std::string writeSnapshotJson(const Session &session, uint64_t presentedFrames) {
  std::string out;
  JsonObjectWriter object(out);
  object.signedValue("state", session.state);
  object.signedValue("reason", session.reason);
  object.textValue("pythonAbi", session.abi);
  object.boolValue("started", session.started.load());
  object.boolValue("completed", session.completed.load());
  object.unsignedValue("interaction", session.interaction);
  object.unsignedValue("stage", session.stage);
  object.unsignedValue("stageDone", session.stageDone);
  object.unsignedValue("stageTotal", session.stageTotal);
  object.unsignedValue("stageFlags", session.stageFlags);
  object.unsignedValue("stageSequence", session.stageSequence);
  object.boolValue("firstFrame", session.firstFrame);
  object.unsignedValue("presentedFrames", presentedFrames);
  object.unsignedValue("progressStatus", session.progressStatus);
  object.unsignedValue("progressSequence", session.progressSequence);
  object.unsignedValue("seen", session.seen);
  object.unsignedValue("total", session.total);
  object.textValue("error", session.error);
  // The writer has no array form, so the list is written by hand after its key.
  object.key("logs");
  out += '[';
  bool firstLine = true;
  for (const std::string &line : session.logs) {
    if (!firstLine) out += ',';
    firstLine = false;
    appendJsonQuoted(out, line);
  }
  // Closes the array and then the object, which the writer leaves open. Without lines the end
  // reads "logs":[]}.
  out += "]}";
  return out;
}

}  // namespace ov_bridge

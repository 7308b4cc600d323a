#include "snapshot/snapshot_native.h"

#include <memory>
#include <mutex>
#include <string>

#include "platform_services/java_text.h"
#include "session/session_slots.h"
#include "snapshot/snapshot_json.h"

namespace ov_bridge {

jstring answerSnapshot(JNIEnv *env) {
  std::shared_ptr<Session> session = currentOrLastSession();
  if (session == nullptr) {
    return platform_services::newJavaUtf8String(env, kNoSessionSnapshot, sizeof kNoSessionSnapshot - 1);
  }
  const uint64_t frames = presentedFrames(*session);
  // The Java string is made under statusMutex: the lines it carries leave the ring in the same
  // hold, and a failed string leaves them for the next snapshot. Making it calls no code of ours.
  std::lock_guard<std::mutex> lock(session->statusMutex);
  const std::string json = writeSnapshotJson(*session, frames);
  jstring answer = platform_services::newJavaUtf8String(env, json.data(), json.size());
  if (answer != nullptr) session->logs.clear();
  return answer;
}

}  // namespace ov_bridge

extern "C" JNIEXPORT jstring JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_snapshot(JNIEnv *env, jclass) {
  return ov_bridge::answerSnapshot(env);
}

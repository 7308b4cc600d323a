/*
 * Builds the session runner's test backend by copying the shared fake's record and replacing three
 * handlers, each of which logs its call and then answers from the script. The script and the call
 * list are process-wide statics, so a test must reset both between sessions.
 */
#include "recording_backend.h"

#include "fake_media_backend.h"

namespace recording_backend {
namespace {

int configure_audio_policy(uint32_t flags) {
  calls().push_back("configure_audio_policy(" + std::to_string(flags) + ")");
  return script().configure_audio_policy;
}
int begin_main_loop() {
  calls().push_back("begin_main_loop");
  return script().begin_main_loop;
}
int end_main_loop(RenPyRuntime *rt, uint32_t status) {
  calls().push_back("end_main_loop(" + std::to_string(status) + ")");
  // Runs before the answer is read, so the hook can still change the scripted status.
  if (script().on_end_main_loop) script().on_end_main_loop(rt);
  return script().end_main_loop.value_or(static_cast<int>(status));
}

}  // namespace

Script &script() {
  static Script s;
  return s;
}

std::vector<std::string> &calls() {
  static std::vector<std::string> c;
  return c;
}

// The binding, routing and stop handlers are the shared fake's; only the session's are recorded.
const OVRenPyMediaBackendV1 &record() {
  static const OVRenPyMediaBackendV1 r = [] {
    OVRenPyMediaBackendV1 copy = fake_backend::record();
    copy.configure_audio_policy = configure_audio_policy;
    copy.begin_main_loop = begin_main_loop;
    copy.end_main_loop = end_main_loop;
    return copy;
  }();
  return r;
}

}  // namespace recording_backend

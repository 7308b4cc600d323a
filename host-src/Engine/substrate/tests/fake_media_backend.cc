/*
 * Provides a media backend record whose operations do no media work. Most operations count their
 * call in calls() and answer with the value set in results(), so a test sets the answers first and
 * reads the counts afterwards. Geometry, stop, audio policy and loop start answer 0 regardless.
 * All three objects are shared by the process, so changes last until they are undone.
 */
#include "fake_media_backend.h"

namespace fake_backend {
namespace {

int check_version() {
  ++calls().check_version;
  return results().check_version;
}
// The view is recorded even when the chosen answer is a failure, and unbind does not clear it.
int bind(void *view) {
  ++calls().bind;
  calls().bound_view = view;
  return results().bind;
}
int unbind(void *) {
  ++calls().unbind;
  return results().unbind;
}
int update_geometry(const OVRenPyHostGeometryV1 *) {
  ++calls().update_geometry;
  return 0;
}
int forward_lifecycle(uint32_t type, const OVRenPyLifecycleDetailsV1 *) {
  ++calls().forward_lifecycle;
  calls().last_lifecycle = type;
  return results().forward_lifecycle;
}
int configure_audio_policy(uint32_t) { return 0; }
// Keeps the event types in arrival order, so a test can check the sequence as well as the count.
int send_input(const OVRenPyInputEventV1 *event) {
  ++calls().send_input;
  calls().input_types.push_back(event->type);
  return results().send_input;
}
int send_text(const char *, uint32_t) {
  ++calls().send_text;
  return results().send_text;
}
int request_stop() {
  ++calls().request_stop;
  return 0;
}
int begin_main_loop() { return 0; }
// Hands the session's status back unchanged, so the outcome the runner computed is also the final
// one.
int end_main_loop(RenPyRuntime *, uint32_t status) { return static_cast<int>(status); }
int send_extended_input(const OVRenPyExtendedInputEventV1 *) {
  ++calls().send_extended_input;
  return results().send_extended_input;
}

}  // namespace

Results &results() {
  static Results r;
  return r;
}

Calls &calls() {
  static Calls *c = new Calls;
  return *c;
}

// Returned as a mutable reference, so a test can alter fields or slots. The initialiser is
// positional, so its order must match the fields of the struct.
OVRenPyMediaBackendV1 &record() {
  static OVRenPyMediaBackendV1 r = {
      OV_RENPY_MEDIA_BACKEND_MAGIC, OV_RENPY_MEDIA_BACKEND_VERSION, OV_RENPY_MEDIA_BACKEND_SIZE, 0,
      kName, "test-variant", check_version, bind, unbind, update_geometry, forward_lifecycle,
      configure_audio_policy, send_input, send_text, request_stop, begin_main_loop, end_main_loop,
      kCapabilities, 0, send_extended_input};
  return r;
}

}  // namespace fake_backend

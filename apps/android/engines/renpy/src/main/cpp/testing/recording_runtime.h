// A runtime stand-in that records, in one ordered log, every runtime call the natives' engine
// tasks make, with the thread each ran on. Tests may add their own notes to the same log (a held
// input reset, a host call) to check what came before what.
#ifndef OV_BRIDGE_RECORDING_RUNTIME_H
#define OV_BRIDGE_RECORDING_RUNTIME_H

#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ov_renpy/runtime_records.h"
#include "session/session.h"

namespace bridge_test {

struct RuntimeCall {
  // "request_stop", "send_input", "send_text", "send_extended_input", "update_host_geometry",
  // "forward_lifecycle_with_details", or a test's note.
  std::string name;
  RenPyRuntime *runtime = nullptr;
  std::thread::id thread;
  OVRenPyInputEventV1 input{};
  std::string text;
  OVRenPyExtendedInputEventV1 extended{};
  OVRenPyHostGeometryV1 geometry{};
  uint32_t lifecycleType = 0;
  OVRenPyLifecycleDetailsV1 details{};
};

class RecordingRuntime {
 public:
  // Gives session the stand-in's API table and handle. Call on the engine thread.
  static void install(ov_bridge::Session &session);
  static RenPyRuntime *handle();
  // The status send_input, send_text and send_extended_input answer from now on (0 at start).
  static void answerInput(int status);
  static void note(const std::string &what);
  static std::vector<RuntimeCall> calls();
  // Only the calls with this name.
  static std::vector<RuntimeCall> calls(const std::string &name);
  static std::vector<std::string> names();
};

}  // namespace bridge_test

#endif

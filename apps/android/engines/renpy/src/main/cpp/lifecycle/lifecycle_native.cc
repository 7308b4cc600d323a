// NativeRenPy.lifecycle: the activity's lifecycle and the system's audio events, as engine tasks.
#include <jni.h>

#include <memory>

#include "lifecycle/lifecycle_tasks.h"
#include "ov_renpy/runtime_codes.h"
#include "queues/engine_tasks.h"

using namespace ov_bridge;

// Any thread; the arguments are checked on the engine thread, not here.
extern "C" JNIEXPORT void JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_lifecycle(JNIEnv *, jclass, jint type,
                                                                                          jint value, jlong detail) {
  OVRenPyLifecycleDetailsV1 details{};
  details.size = sizeof details;
  details.value = static_cast<uint32_t>(value);
  details.detail = static_cast<uint64_t>(detail);
  const auto lifecycleType = static_cast<uint32_t>(type);
  if (lifecycleType >= OV_RENPY_LIFECYCLE_STOP && lifecycleType <= OV_RENPY_LIFECYCLE_START) {
    submitToEngine([lifecycleType, details](const std::shared_ptr<Session> &engine) {
      runHostLifecycleStep(*engine, lifecycleType, details);
    });
  } else {
    submitToEngine([lifecycleType, details](const std::shared_ptr<Session> &engine) {
      runAudioOrOtherLifecycle(*engine, lifecycleType, details);
    });
  }
}

// NativeRenPy.androidKey: BACK and MENU go to the engine as the key the game mapped them to.
#include <jni.h>

#include <memory>

#include "input/input_records.h"
#include "input/refused_input.h"
#include "queues/engine_tasks.h"
#include "session/session_slots.h"

using namespace ov_bridge;

namespace {

constexpr jint kAndroidBackKey = 4;
constexpr jint kAndroidMenuKey = 82;

// The engine key that keyCode goes to; 0 when the game did not claim it.
int32_t keyTarget(const Session &session, jint keyCode) {
  switch (keyCode) {
    case kAndroidBackKey:
      return session.backKeyTarget.load();
    case kAndroidMenuKey:
      return session.menuKeyTarget.load();
    default:
      return 0;
  }
}

}  // namespace

// True when the engine takes the key, so Java must not handle it as well. A completed Session
// takes nothing: its task would be dropped.
extern "C" JNIEXPORT jboolean JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_androidKey(JNIEnv *, jclass,
                                                                                               jint keyCode,
                                                                                               jboolean down,
                                                                                               jlong timeMs) {
  std::shared_ptr<Session> session = currentSession();
  if (session == nullptr || session->completed.load()) return JNI_FALSE;
  const int32_t target = keyTarget(*session, keyCode);
  if (target == 0) return JNI_FALSE;
  const OVRenPyInputEventV1 event = makeKeyEvent(target, down != JNI_FALSE, timeMs);
  // A key refused at the queue's bound is still the engine's: Java must not act on it.
  submitToEngine(
      [event](const std::shared_ptr<Session> &engine) { sendInput(*engine, event); },
      TaskLane::kInput);
  return JNI_TRUE;
}

// lifecycle_ack, map_key and set_game_audio_paused: slots that act only on the engine thread,
// while the current Session has a runtime.
#include <android/log.h>

#include <cstring>
#include <memory>

#include "host_bridge/audio_interruption.h"
#include "host_bridge/session_slots.h"
#include "ov_renpy/runtime_codes.h"
#include "queues/engine_queues.h"
#include "session/session_slots.h"

using namespace ov_bridge;

namespace {

constexpr int kBackKeyCode = 4;
constexpr int kMenuKeyCode = 82;

constexpr const char *kAcknowledgedSteps[] = {"initialize", "armOnStop", "finishOnPause", "finishOnStop"};

// The current Session when the caller is the engine thread and the Session has a runtime.
// runtime is written only on the engine thread, so it is read here without runtimeMutex.
std::shared_ptr<Session> engineThreadSession() {
  std::shared_ptr<Session> session = currentSession();
  if (session == nullptr || !ov_renpy_android_is_main_thread() || session->runtime == nullptr) {
    return nullptr;
  }
  return session;
}

bool isAcknowledgedStep(const char *name) {
  for (const char *step : kAcknowledgedSteps) {
    if (std::strcmp(name, step) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int ov_renpy_android_lifecycle_ack(const char *name) {
  if (name == nullptr || !isAcknowledgedStep(name) || engineThreadSession() == nullptr) return 0;
  __android_log_print(ANDROID_LOG_INFO, "OVRenPy", "Android lifecycle acknowledged: %s", name);
  return 1;
}

extern "C" int ov_renpy_android_map_key(int keyCode, int target) {
  std::shared_ptr<Session> session = engineThreadSession();
  if (session == nullptr) return 0;
  switch (keyCode) {
    case kBackKeyCode:
      session->backKeyTarget.store(target);
      return 1;
    case kMenuKeyCode:
      session->menuKeyTarget.store(target);
      return 1;
    default:
      return 0;
  }
}

// An end caused by the game always asks the runtime to resume audio.
extern "C" int ov_renpy_android_set_game_audio_paused(int paused) {
  std::shared_ptr<Session> session = engineThreadSession();
  if (session == nullptr) return 0;
  const uint32_t mask = session->audioInterruptionMask;
  changeAudioInterruptionMask(*session, paused ? (mask | kGameAudioPause) : (mask & ~kGameAudioPause),
                              OV_RENPY_LIFECYCLE_RESUME_AUDIO);
  return 1;
}

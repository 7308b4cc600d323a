// SDL_main: the entry point that SDL's Android activity calls on its SDL thread, which becomes
// the engine's main thread for the session.
#include <android/log.h>

#include <atomic>
#include <memory>

#include "engine_main/engine_session.h"
#include "session/bridge_export.h"
#include "session/session_slots.h"

namespace {

// Set while an SDL_main runs, from its entry to its return: one engine thread at a time.
std::atomic<bool> g_engineMainRunning{false};

}  // namespace

extern "C" OV_BRIDGE_EXPORT int SDL_main(int argc, char *argv[]) {
  (void)argc, (void)argv;
  // A second SDL_main would take the running Session over and fail it: it leaves at once instead.
  // The claim comes before the entry line, so that whoever has seen that line may rely on it.
  const bool anotherRunning = g_engineMainRunning.exchange(true);
  __android_log_print(ANDROID_LOG_INFO, "OVRenPy", "SDL_main entered");
  if (anotherRunning) {
    __android_log_print(ANDROID_LOG_ERROR, "OVRenPy", "SDL_main: another SDL_main is still running");
    return ov_bridge::kEngineSessionFailed;
  }
  struct RunningGuard {
    ~RunningGuard() { g_engineMainRunning.store(false); }
  } running;
  std::shared_ptr<ov_bridge::Session> session = ov_bridge::takeSessionForEngine();
  if (session == nullptr) {
    __android_log_print(ANDROID_LOG_ERROR, "OVRenPy", "SDL_main: timed out waiting for NativeRenPy.prepare()");
    return ov_bridge::kEngineNoSession;
  }
  // Hands the Session back on every way out.
  struct FinishGuard {
    std::shared_ptr<ov_bridge::Session> session;
    ~FinishGuard() { ov_bridge::finishSession(session); }
  } guard{session};
  return ov_bridge::runEngineSession(*session);
}

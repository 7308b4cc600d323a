// Session: one prepared game session, from NativeRenPy.prepare until SDL_main hands it back.
// Shared ownership: the current or last slot, SDL_main for the whole run, every native's
// temporary copy and every engine task hold references; it dies on whichever thread drops the
// last one.
//
// Within a Session, runtimeMutex, mediaMutex, geometryMutex and statusMutex are independent: no
// path holds two of them, and none is taken while the session mutex is held.
#ifndef OV_BRIDGE_SESSION_H
#define OV_BRIDGE_SESSION_H

#include <android/native_window.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ov_renpy/native_module_set.h"
#include "ov_renpy/runtime_records.h"
#include "ov_renpy/substrate.h"
#include "session/loaded_substrate.h"
#include "ov_renpy/sdl3_host.h"

namespace ov_bridge {

// Root indices, as Java passes them.
enum RootIndex : unsigned {
  kGameRoot = 0,
  kSaveRoot = 1,
  kEngineRoot = 2,
  kWritableContainerRoot = 3,
  kCacheRoot = 4,
  kLogRoot = 5,
  kTemporaryRoot = 6,
  kSubstrateRoot = 7,
  kEngineLibraryRoot = 8,
  kAdapterRoot = 9,
  kRootCount = 10
};

// Bits of audioInterruptionMask.
enum : uint32_t {
  kSystemAudioInterruption = 1u,
  kGameAudioPause = 2u,
};

struct Session {
  Session() = default;
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;
  ~Session();

  // Written by prepare before the Session is published; read-only afterwards.
  std::vector<std::string> roots;
  std::string setId;
  std::string abi;  // "cp27", "cp39" or "cp312"
  std::string features;
  std::string variant;
  uint32_t configFlags = 0;
  uint32_t platformBits = 0;

  // Guards runtime for readers off the engine thread.
  std::mutex runtimeMutex;
  // Stored by SDL_main on the engine thread with std::atomic_store; the wake reads it with
  // std::atomic_load on whichever thread posts. Reads on the engine thread need neither.
  std::shared_ptr<LoadedSubstrate> substrate;
  // Written only on the engine thread, under runtimeMutex; the engine thread reads it without.
  RenPyRuntime *runtime = nullptr;
  // Under runtimeMutex: the runtime's presented-frame count, read as SDL_main takes the runtime.
  uint64_t finalPresentedFrames = 0;
  const OVRenPyRuntimeApiV1 *api = nullptr;             // engine thread
  const OVRenPyNativeModuleSetV1 *moduleSet = nullptr;  // engine thread
  // The engine thread's own acquired window reference; touched only there (and released by the
  // destructor).
  ANativeWindow *window = nullptr;
  // Set by the engine thread when the SDL 3 host is bound; read from any thread.
  std::atomic<const OVRenPySDL3HostOps *> sdl3HostOps{nullptr};
  // Written by the engine thread when the SDL 1.2 host is bound; read by the wake on any thread.
  std::atomic<bool> sdl1Bound{false};

  // Guards pendingWindow and the four SDL 1.2 entry points.
  std::mutex mediaMutex;
  std::shared_ptr<ANativeWindow> pendingWindow;
  void (*sdl1SetWindow)(ANativeWindow *window) = nullptr;
  void (*sdl1WakeVideo)(void) = nullptr;
  void (*sdl1SetVolume)(float volume) = nullptr;
  void (*sdl1SetKeepAudioInBackground)(int keep) = nullptr;

  // Written by Java threads without a lock, read when a media host is bound.
  std::atomic<float> volume{1.0f};
  std::atomic<bool> keepAudioInBackground{false};

  // Guards geometry and geometryValid.
  std::mutex geometryMutex;
  OVRenPyHostGeometryV1 geometry{};
  bool geometryValid = false;

  // Any thread.
  std::atomic<bool> exitRequested{false};
  // Set while a stop task of NativeRenPy.stop is queued, so that repeated stops queue one.
  std::atomic<bool> stopQueued{false};
  std::atomic<bool> started{false};
  std::atomic<bool> completed{false};
  std::atomic<bool> errorReported{false};

  // Written by the engine thread, read by Java threads; 0 means the key is not handled.
  std::atomic<int32_t> backKeyTarget{0};
  std::atomic<int32_t> menuKeyTarget{0};

  // Engine thread only, no lock.
  uint32_t audioInterruptionMask = 0;
  uint64_t audioInterruptionSequence = 0;
  uint64_t lastSystemInterruptionId = 0;
  // Bit s set once an input task's runtime call answered status s (1 to 7; bit 0 for any other).
  uint32_t refusedInputStatuses = 0;

  // Guards every field below.
  std::mutex statusMutex;
  int32_t state = OV_RENPY_STATE_CREATED;
  int32_t reason = 0;
  uint32_t interaction = 0;
  uint32_t stage = 0;
  uint32_t stageFlags = 0;
  uint32_t progressStatus = 0;
  uint64_t stageDone = 0;
  uint64_t stageTotal = 0;
  uint64_t stageSequence = 0;
  uint64_t seen = 0;
  uint64_t total = 0;
  uint64_t progressSequence = 0;
  bool firstFrame = false;
  std::string error;
  std::deque<std::string> logs;
};

}  // namespace ov_bridge

#endif

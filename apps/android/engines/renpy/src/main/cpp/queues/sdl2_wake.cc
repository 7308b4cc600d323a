#include "queues/sdl2_wake.h"

#include <SDL.h>

#include <atomic>

#include "queues/engine_queues.h"

namespace ov_bridge {
namespace {

constexpr Uint32 kFirstUserEvent = 0x8000;

// Raised by any thread's wake, lowered by the engine thread when it pushes the wake event.
std::atomic<bool> g_wakeSignalled{false};

// SDL 2 pushes a poll sentinel each time it pumps inside SDL_WaitEventTimeout and SDL_PollEvent,
// on the thread that pumps; the watch sees it there before the wait looks at the queue. A wake
// event pushed then ends the wait at that pump, so the engine's loop reaches its drain points.
int SDLCALL watchPumps(void *, SDL_Event *event) {
  if (event->type != SDL_POLLSENTINEL || !g_wakeSignalled.load(std::memory_order_relaxed)) return 1;
  if (!ov_renpy_android_is_main_thread() || !g_wakeSignalled.exchange(false)) return 1;
  SDL_Event wake;
  SDL_zero(wake);
  wake.type = kFirstUserEvent;
  SDL_PushEvent(&wake);
  return 1;
}

}  // namespace

void signalSdl2Wake() { g_wakeSignalled.store(true); }

bool sdl2WakeSignalled() { return g_wakeSignalled.load(); }

void armSdl2Wake() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  // SDL forgets every watch when its event system quits and has no way to ask for one: removing
  // and adding again keeps exactly one registration whatever happened since the last drain.
  SDL_DelEventWatch(watchPumps, nullptr);
  SDL_AddEventWatch(watchPumps, nullptr);
}

}  // namespace ov_bridge

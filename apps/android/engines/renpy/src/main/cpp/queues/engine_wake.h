// Waking the engine thread when a task was posted for it.
#ifndef OV_BRIDGE_ENGINE_WAKE_H
#define OV_BRIDGE_ENGINE_WAKE_H

namespace ov_bridge {

// The wake function that SDL_main registers with the engine thread. Schedules at most one
// interpreter pending call that drains the queue (when the current Session's substrate can take
// one), then wakes the event loop of the media host in use: the SDL 3 host's wake, else the
// SDL 1.2 layer's video wake, else an SDL 2 user event (type 0x8000). Answers SDL_PushEvent's
// result on the SDL 2 path; the other paths' result means nothing.
int wakeEngineThread();

// The interpreter runs this as its pending call: it re-arms the pending-call flag, then drains.
int drainFromPendingCall(void *ignored);

}  // namespace ov_bridge

#endif

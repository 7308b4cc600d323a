// Waking the engine thread when a task was posted for it.
//
// Rules for every wake path (the bridge's own and those of the media hosts: the SDL 3 host shim's
// wake slot and the SDL 1.2 layer's OVAndroidSDL1WakeVideo):
// - A wake runs on whatever thread posted: Java threads, host bridge slots, the worker. It never
//   blocks and never calls into a media library (SDL 2, SDL 3, SDL 1.2). The engine thread starts
//   and quits those libraries at any moment (display init and quit, a forced teardown, a
//   controller attach starting the joystick subsystem), and none of them survives a call from
//   another thread that meets its own start or quit: SDL 2 frees its queue lock and watcher list
//   under a concurrent SDL_PushEvent.
// - A wake only signals state that the host owns and that outlives every session: an atomic flag,
//   a condition variable, an eventfd. The engine thread turns that signal into media-library work
//   (an event in its own queue, a return from its own wait) on its side.
// - A media host whose event wait it implements itself (the SDL 3 host, the SDL 1.2 layer) makes
//   that wait return at once when its wake was signalled, without polling.
//
// The paths, all taken on every wake:
// 1. Interpreter: at most one pending call that drains the queue is scheduled through the
//    substrate; the substrate makes the engine thread run it between two bytecodes even while it
//    runs Python without pause. The next one comes no sooner than the last drain's length after
//    it (pending_call_pacing.h).
// 2. Event loop: the SDL 3 host's wake when that host is bound, else the SDL 1.2 layer's video
//    wake when it is bound and has one, else (also without a Session) the SDL 2 wake flag, which
//    an SDL 2 event watch of the engine thread turns into one user event (type 0x8000) at SDL's
//    next pump of its event wait (armEventLoopWake).
#ifndef OV_BRIDGE_ENGINE_WAKE_H
#define OV_BRIDGE_ENGINE_WAKE_H

namespace ov_bridge {

// The wake function that SDL_main registers with the engine thread. Answers 0.
int wakeEngineThread();

// The interpreter runs this as its pending call: it lets the next one be scheduled, then drains.
int drainFromPendingCall(void *ignored);

// Engine thread only (the queue's drains and single steps call it): when SDL 2's event system is
// up, makes sure the SDL 2 wake watch is registered with it. SDL drops its watches whenever the
// engine quits its event system, so this runs at every drain.
void armEventLoopWake();

// True when an SDL 2 wake was signalled and not yet turned into an event. For tests.
bool sdl2WakePending();

}  // namespace ov_bridge

#endif

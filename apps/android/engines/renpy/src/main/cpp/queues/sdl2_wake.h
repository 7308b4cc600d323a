// The SDL 2 half of the engine wake: a flag that any thread raises, and an event watch of the
// engine thread that turns it into one SDL user event while SDL 2 pumps its event wait. Only the
// engine thread calls SDL here (engine_wake.h).
#ifndef OV_BRIDGE_SDL2_WAKE_H
#define OV_BRIDGE_SDL2_WAKE_H

namespace ov_bridge {

// Any thread; never calls SDL.
void signalSdl2Wake();
bool sdl2WakeSignalled();

// Engine thread: registers the watch anew when SDL 2's event system is up.
void armSdl2Wake();

}  // namespace ov_bridge

#endif

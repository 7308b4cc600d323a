// Pacing of the interpreter's drains (engine_wake.h, path 1). A pending call runs between two
// bytecodes, and a post during its drain schedules the next one at once: when tasks cost more to
// run than to post (a slow device, input in a flood), the engine thread would do little but drain,
// a few bytecodes between drains, and a session's own work (import, start-up, cleanup) would
// stall. So the next pending call comes no sooner than the last drain's own length after it: the
// engine's own code keeps at least half of the thread. A wake that comes too soon is not lost: the
// pacing thread schedules the call once its time has come.
#ifndef OV_BRIDGE_PENDING_CALL_PACING_H
#define OV_BRIDGE_PENDING_CALL_PACING_H

namespace ov_bridge {

// Posts one pending call to the interpreter; answers 0 when it was taken.
using PendingCallPoster = int (*)();

// Any thread, on every wake: a pending call is scheduled now through post, or by the pacing thread
// when its time comes, unless one is scheduled or due already. Never blocks.
void requestPendingCall(PendingCallPoster post);

// Engine thread, from the pending call: runs drain, timing it for the pacing of the next call.
void runPacedDrain(void (*drain)());

}  // namespace ov_bridge

#endif

// Letting the runtime's deferred work finish on the engine thread before SDL_main hands the
// Session back: the session runner (which a stop may have left queued) and the runtime's free,
// which the runtime may route through the worker thread before it reaches the main-thread queue.
#ifndef OV_BRIDGE_ENGINE_SETTLE_H
#define OV_BRIDGE_ENGINE_SETTLE_H

namespace ov_bridge {

// Engine thread. Runs main-thread tasks until every worker task queued before the call has run,
// and with it every main-thread task queued before the call or by those worker tasks. Tasks that
// those tasks queue in turn are left for later.
void runEngineTasksUntilWorkerSettled();

}  // namespace ov_bridge

#endif

/* The one native module set bound in the process. The engine bridge binds a set before every
 * create (through the runtime API, on the engine's main thread), the runtime claims it for its
 * session and releases it (which also unbinds it) when it is freed, so every session ends with
 * nothing bound.
 *
 * All state is process-wide and guarded by one mutex; the set's hooks run while it is held, so a
 * hook must not call back into the binding. Every operation but bind requires the thread that
 * bound the set (the owner). */
#ifndef OV_SUBSTRATE_MODULE_SET_BINDING_H
#define OV_SUBSTRATE_MODULE_SET_BINDING_H

#include "ov_renpy/native_module_set.h"

/* Runtime status codes. */
int bind_selected_module_set(const OVRenPyNativeModuleSetV1 *set);
int unbind_selected_module_set(const OVRenPyNativeModuleSetV1 *set);
/* 1 for a null out (cleared first otherwise); 4 unless a set is bound, unclaimed, active and the
 * caller owns it. */
int claim_selected_module_set(const OVRenPyNativeModuleSetV1 **out);
int release_selected_module_set(const OVRenPyNativeModuleSetV1 *set);

#endif

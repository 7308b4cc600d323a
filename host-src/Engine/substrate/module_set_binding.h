/* The one native module set bound in the process. The engine bridge binds a set before every
 * create (through the runtime API, on the engine's main thread), the runtime claims it for its
 * session and releases it (which also unbinds it) when it is freed, so every session ends with
 * nothing bound.
 *
 * The first session registers the set's module binding table in CPython's built-in module table
 * before the interpreter starts. CPython reads that table only at start-up and the interpreter
 * lives as long as the process, so from then on every bind must present the same table (address),
 * count and third digest; a failed registration refuses every later bind.
 *
 * All state is process-wide and guarded by one mutex; the set's hooks run while it is held, so a
 * hook must not call back into the binding. Every operation but bind requires the thread that
 * bound the set (the owner). */
#ifndef OV_SUBSTRATE_MODULE_SET_BINDING_H
#define OV_SUBSTRATE_MODULE_SET_BINDING_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "ov_renpy/native_module_set.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runtime status codes. */
int bind_selected_module_set(const OVRenPyNativeModuleSetV1 *set);
int unbind_selected_module_set(const OVRenPyNativeModuleSetV1 *set);
/* 1 for a null out (cleared first otherwise); 4 unless a set is bound, unclaimed, active and the
 * caller owns it. */
int claim_selected_module_set(const OVRenPyNativeModuleSetV1 **out);
int release_selected_module_set(const OVRenPyNativeModuleSetV1 *set);
/* The set's teardown hook, the runtime's media clean-up at session boundaries; on success Cubism
 * Core's log callback is cleared too. 4 unless the caller owns the claimed set. */
int selected_module_set_media_cleanup(void);

/* The initialiser of a module of the claimed set, by name (keyed binding table): 0 found, 1 for an
 * invalid name or a null out, 4 unless the caller owns the claimed set, 5 not in the set. The outs
 * are cleared first. */
int find_selected_native_module(const char *name, uint32_t *initializer_abi, void (**init)(void));

/* Once per process, before the interpreter starts, by the owner of the claimed set: appends the set's
 * module binding table to CPython's built-in modules. 0 (also when already registered), -1 when it
 * is not possible now or failed before; a failure is final. */
int register_selected_module_inittab(void);

/* Whether this process can still bind set, from any thread (nothing is bound or changed): 0 yes
 * (also while another session holds a set: that ends), 4 never again in this process, or the
 * descriptor refusal of bind (1, 2). reason receives why when not 0 (NUL-terminated, cut to size). */
int selected_module_set_bindable(const OVRenPyNativeModuleSetV1 *set, char *reason, size_t reason_size);

#ifdef __cplusplus
}
#endif

#endif

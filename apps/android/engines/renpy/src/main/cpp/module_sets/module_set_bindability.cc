/*
 * Looks up an optional export in the loaded substrate and asks it about the set; without a handle
 * or export the answer is true, and reason gets text only on a refusal.
 */
#include "module_sets/module_set_bindability.h"

#include <dlfcn.h>

#include "ov_renpy/runtime_codes.h"

namespace ov_bridge {

bool moduleSetBindable(const LoadedSubstrate &substrate, const OVRenPyNativeModuleSetV1 *set, std::string &reason) {
  reason.clear();
  if (substrate.handle == nullptr) return true;
  auto bindable =
      reinterpret_cast<OVRenPyAndroidModuleSetBindableFn>(dlsym(substrate.handle, OV_RENPY_MODULE_SET_BINDABLE_SYMBOL));
  if (bindable == nullptr) return true;
  char text[512] = "";
  if (bindable(set, text, sizeof text) == OV_RENPY_STATUS_OK) return true;
  reason = text;
  return false;
}

}  // namespace ov_bridge

/*
 * Looks for a descriptor in two stages: the substrate's own lookup, then a provider library whose
 * name comes from the release in the set identifier. Accepted provider answers are cached by
 * identifier. The cached pointers come from the library itself, which is why its handle is not
 * closed.
 */
#include "module_sets/module_set_resolver.h"

#include <android/log.h>
#include <dlfcn.h>

#include <mutex>

#include "module_sets/catalog_set_id.h"
#include "module_sets/module_set_validator.h"
#include "substrate/descriptor_text.h"
#include "substrate/substrate_registry.h"

namespace ov_bridge {
namespace {

bool catalogAnswerAccepted(const OVRenPyNativeModuleSetV1 *set, const std::string &abi, const std::string &setId,
                           const std::string &release) {
  std::string ignored;
  // Validation comes first, so the texts are compared only on a descriptor that passed it.
  return validateNativeModuleSet(set, abi, ignored) && textEquals(set->set_id, setId) &&
         textEquals(set->engine_release, release);
}

// The registry mutex is held by the caller.
const OVRenPyNativeModuleSetV1 *loadCatalogProvider(LoadedSubstrate &substrate, const std::string &setId,
                                                    const std::string &release) {
  // For cp312 and release 8.3.2 this is libvn_modules_cp312_8_3_2.so, a bare name that the linker
  // searches for.
  const std::string fileName = catalogProviderFileName(substrate.abi, release);
  // RTLD_NOW makes a provider with unresolved functions fail here instead of at a later call.
  void *handle = dlopen(fileName.c_str(), RTLD_NOW);
  if (handle == nullptr) {
    dlerror();  // the reason is not kept
    return nullptr;
  }
  auto lookup = reinterpret_cast<CatalogModuleSetFn>(dlsym(handle, kCatalogModuleSetSymbol));
  const OVRenPyNativeModuleSetV1 *set = lookup != nullptr ? lookup(setId.c_str()) : nullptr;
  if (!catalogAnswerAccepted(set, substrate.abi, setId, release)) {
    // The descriptor must not be touched after this, as it may lie in the library.
    dlclose(handle);
    return nullptr;
  }
  substrate.catalogCache.emplace(setId, set);
  __android_log_print(ANDROID_LOG_INFO, "OVRenPy", "Loaded catalog module provider %s", fileName.c_str());
  return set;  // the handle is kept open for good
}

}  // namespace

const OVRenPyNativeModuleSetV1 *resolveNativeModuleSet(LoadedSubstrate &substrate, const std::string &setId) {
  OVRenPyNativeModuleSetLookupV1 ownLookup = substrate.initRecord.native_module_set;
  const OVRenPyNativeModuleSetV1 *own = ownLookup != nullptr ? ownLookup(setId.c_str()) : nullptr;
  if (own != nullptr) return own;

  const std::optional<std::string> release = catalogReleaseOf(setId, substrate.abi);
  if (!release) return nullptr;

  SubstrateRegistry &registry = substrateRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto cached = substrate.catalogCache.find(setId);
  if (cached != substrate.catalogCache.end()) return cached->second;
  return loadCatalogProvider(substrate, setId, *release);
}

}  // namespace ov_bridge

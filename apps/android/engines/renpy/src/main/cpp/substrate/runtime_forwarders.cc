/*
 * Passes C calls on to the runtime API table of the process's one substrate. create gets it from
 * loadSubstrate, which takes and releases the registry mutex itself, while start and destroy take
 * the mutex and use only what is already cached. So a load has to succeed before start can reach a
 * runtime, and none of these may be called by a thread that already holds the registry mutex.
 */
#include "substrate/runtime_forwarders.h"

#include <memory>
#include <mutex>
#include <string>

#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/substrate.h"
#include "substrate/substrate_loader.h"
#include "substrate/substrate_registry.h"

using ov_bridge::LoadedSubstrate;
using ov_bridge::SubstrateRegistry;

namespace {

// Caller holds the registry mutex. A cached substrate has passed validation, so its descriptor
// and table are there.
const OVRenPyRuntimeApiV1 *cachedRuntimeApi(const SubstrateRegistry &registry) {
  return registry.cached != nullptr ? registry.cached->descriptor->runtime_api : nullptr;
}

}  // namespace

extern "C" uint32_t ov_renpy_runtime_v1_abi_version(void) { return OV_RENPY_RUNTIME_ABI_VERSION; }

extern "C" uint32_t ov_renpy_runtime_v1_create(const OVRenPyRuntimeCreateParamsV1 *params,
                                               const OVRenPyRuntimeHostCallbacksV1 *callbacks, void **runtime_out) {
  std::string error;
  const std::shared_ptr<LoadedSubstrate> substrate = ov_bridge::loadSubstrate("cp312", error);
  if (substrate == nullptr || substrate->descriptor == nullptr || substrate->descriptor->runtime_api == nullptr) {
    return OV_RENPY_STATUS_FAILURE;
  }
  RenPyRuntime *runtime = nullptr;
  // A null runtime_out is passed on as null, leaving the answer to the substrate. Otherwise
  // runtime starts as null, so a create that fails without writing it gives the caller null and
  // not an old value.
  const int status = substrate->descriptor->runtime_api->create(params, callbacks, runtime_out ? &runtime : nullptr);
  if (runtime_out != nullptr) *runtime_out = runtime;
  return static_cast<uint32_t>(status);
}

extern "C" uint32_t ov_renpy_runtime_v1_start(void *runtime) {
  SubstrateRegistry &registry = ov_bridge::substrateRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const OVRenPyRuntimeApiV1 *api = cachedRuntimeApi(registry);
  if (api == nullptr) return OV_RENPY_STATUS_WRONG_STATE;
  return static_cast<uint32_t>(api->start(static_cast<RenPyRuntime *>(runtime)));
}

extern "C" void ov_renpy_runtime_v1_destroy(void *runtime) {
  SubstrateRegistry &registry = ov_bridge::substrateRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const OVRenPyRuntimeApiV1 *api = cachedRuntimeApi(registry);
  if (api != nullptr) api->destroy(static_cast<RenPyRuntime *>(runtime));
}

/*
 * Opens a substrate library, lets it initialise against the bridge's host table, validates the
 * descriptor it returns and caches the result. loadSubstrate first settles what needs no library,
 * then opens it and leaves the remaining steps to bindSubstrate. The registry is written last, so
 * a failure on the way has only the handle to undo.
 */
#include "substrate/substrate_loader.h"

#include <android/log.h>
#include <dlfcn.h>

#include "host_bridge/host_bridge_table.h"
#include "substrate/substrate_registry.h"
#include "substrate/substrate_validator.h"

namespace ov_bridge {
namespace {

// dlerror gives its text once and null afterwards, so it is called a single time; the fallback
// keeps a null out of the std::string.
std::string loaderError(const char *fallback) {
  const char *text = dlerror();
  return text != nullptr ? text : fallback;
}

// The order protects the reads: the record counts only after init answered 0, and its two pointers
// only after the header matched.
bool initRecordAccepted(int result, const OVRenPyAndroidSubstrateInitRecordV1 &record) {
  // The record's size is not checked: every field the bridge reads is in the first version.
  return result == 0 &&
         ov_table_check(&record, OV_RENPY_SUBSTRATE_INIT_MAGIC, OV_RENPY_SUBSTRATE_INIT_VERSION, 0) == OV_TABLE_OK &&
         record.substrate_descriptor != nullptr && record.native_module_set != nullptr;
}

// Steps after the library is open; on false the caller unloads it.
bool bindSubstrate(LoadedSubstrate &substrate, std::string &error) {
  // Drops an older error, which loaderError could otherwise report for this lookup.
  dlerror();
  auto init = reinterpret_cast<OVRenPyAndroidSubstrateInitFn>(dlsym(substrate.handle, "OVRenPyAndroidSubstrateInitV1"));
  if (init == nullptr) {
    error = "Missing OVRenPyAndroidSubstrateInitV1 in " + substrate.fileName + ": " + loaderError("symbol not found");
    return false;
  }
  OVRenPyAndroidHostBridgeV1 bridge;
  fillHostBridgeTable(bridge);
  const int result = init(&bridge, &substrate.initRecord);
  if (!initRecordAccepted(result, substrate.initRecord)) {
    error = "Failed to bind Android host bridge for " + substrate.fileName;
    return false;
  }
  substrate.descriptor = substrate.initRecord.substrate_descriptor();
  return validateSubstrateDescriptor(substrate.descriptor, substrate.abi, error);
}

}  // namespace

std::shared_ptr<LoadedSubstrate> loadSubstrate(const std::string &abi, std::string &error) {
  SubstrateRegistry &registry = substrateRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Comes before the file name is built, so only a known ABI name can become part of a library
  // path.
  if (!isKnownAbi(abi)) {
    error = "Unknown Ren'Py Python ABI.";
    return nullptr;
  }
  if (registry.cached != nullptr) {
    if (registry.cached->abi == abi) return registry.cached;
    error = "Ren'Py process already bound to substrate " + registry.cached->abi + "; cannot switch to " + abi +
            " in the same process.";
    return nullptr;
  }

  const std::string fileName = "libvn_substrate_" + abi + ".so";
  const std::string path = registry.libraryDirectory.empty() ? fileName : registry.libraryDirectory + "/" + fileName;
  dlerror();
  // RTLD_NOW resolves function symbols here, so a missing one fails the load with a message and
  // not a later call.
  void *handle = dlopen(path.c_str(), RTLD_NOW);
  if (handle == nullptr) {
    error = "Failed to load " + fileName + ": " + loaderError("unknown dlopen error");
    return nullptr;
  }

  auto substrate = std::make_shared<LoadedSubstrate>();
  substrate->abi = abi;
  substrate->fileName = fileName;
  substrate->handle = handle;
  if (!bindSubstrate(*substrate, error)) {
    // The record is still local and not cached, and error owns its text, so nothing handed to the
    // caller points into the library being closed.
    dlclose(handle);
    return nullptr;
  }

  // Validation has already refused a null substrate_id or python_version, so both can be printed.
  __android_log_print(ANDROID_LOG_INFO, "OVRenPy", "Loaded Ren'Py substrate %s (%s, Python %s)",
                      substrate->descriptor->substrate_id, fileName.c_str(), substrate->descriptor->python_version);
  registry.cached = substrate;
  return substrate;
}

}  // namespace ov_bridge

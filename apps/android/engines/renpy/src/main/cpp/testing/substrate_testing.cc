/*
 * Lets tests choose the directory kept in the shared substrate registry and then call the loader
 * directly.
 */
#include "testing/substrate_testing.h"

#include <mutex>

#include "substrate/substrate_loader.h"
#include "substrate/substrate_registry.h"

void ov_renpy_bridge_testing_set_substrate_directory(const std::string &directory) {
  ov_bridge::SubstrateRegistry &registry = ov_bridge::substrateRegistry();
  // The directory is shared by the process, so it is replaced under the registry's mutex.
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.libraryDirectory = directory;
}

std::shared_ptr<ov_bridge::LoadedSubstrate> ov_renpy_bridge_testing_load_substrate(const std::string &abi,
                                                                                   std::string &error) {
  return ov_bridge::loadSubstrate(abi, error);
}

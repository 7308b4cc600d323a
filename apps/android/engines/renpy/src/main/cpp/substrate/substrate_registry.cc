/*
 * Creates the registry on first use, with C++'s thread-safe static initialisation.
 */
#include "substrate/substrate_registry.h"

namespace ov_bridge {

SubstrateRegistry &substrateRegistry() {
  static SubstrateRegistry *registry = new SubstrateRegistry;
  return *registry;
}

}  // namespace ov_bridge

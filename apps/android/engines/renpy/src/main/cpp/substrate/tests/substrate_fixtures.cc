/*
 * Selects a substrate by directory: the file name depends on the ABI alone, so variants differ in
 * their folder. A load sets that folder for the whole process and leaves it set, which also
 * affects later direct loads.
 */
#include "substrate_fixtures.h"

#include <dlfcn.h>

#include <stdexcept>

#include "testing/substrate_testing.h"

namespace substrate_test {

std::string fixtureDirectory(const std::string &variant) {
  return std::string(OV_SUBSTRATE_FIXTURE_ROOT) + "/" + variant;
}

std::string emptyDirectory() { return fixtureDirectory("no-such-variant"); }

LoadOutcome loadVariant(const std::string &variant, const std::string &abi) {
  ov_renpy_bridge_testing_set_substrate_directory(fixtureDirectory(variant));
  LoadOutcome outcome;
  outcome.substrate = ov_renpy_bridge_testing_load_substrate(abi, outcome.error);
  return outcome;
}

bool variantIsLoaded(const std::string &variant, const std::string &abi) {
  const std::string path = fixtureDirectory(variant) + "/libvn_substrate_" + abi + ".so";
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  // With RTLD_NOLOAD a null handle means not loaded. A non-null one carries an extra reference,
  // and without the dlclose this probe would itself keep the library loaded.
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

FixtureSubstrateCalls &fixtureCalls(const ov_bridge::LoadedSubstrate &substrate) {
  // Looked up through this substrate's own handle, so the record belongs to that library even when
  // others are loaded. The reference is valid while the library stays loaded.
  auto calls = reinterpret_cast<FixtureSubstrateCallsFn>(dlsym(substrate.handle, FIXTURE_SUBSTRATE_CALLS_SYMBOL));
  if (calls == nullptr) throw std::runtime_error("the loaded substrate is no stand-in");
  return *calls();
}

}  // namespace substrate_test

/*
 * Passes each exported call on to the ov_bridge function that does the work and returns its answer
 * unchanged, so a test sees what the bridge itself would get. Nothing is kept here between calls.
 */
#include "testing/module_sets_testing.h"

#include "module_sets/catalog_set_id.h"
#include "module_sets/module_set_resolver.h"
#include "module_sets/module_set_validator.h"

std::optional<std::string> ov_renpy_bridge_testing_catalog_release_of(const std::string &setId,
                                                                     const std::string &abi) {
  return ov_bridge::catalogReleaseOf(setId, abi);
}

std::string ov_renpy_bridge_testing_catalog_provider_file_name(const std::string &abi, const std::string &release) {
  return ov_bridge::catalogProviderFileName(abi, release);
}

// error goes through by reference, so what the validator writes there reaches the caller.
bool ov_renpy_bridge_testing_validate_native_module_set(const OVRenPyNativeModuleSetV1 *set, const std::string &abi,
                                                        std::string &error) {
  return ov_bridge::validateNativeModuleSet(set, abi, error);
}

const OVRenPyNativeModuleSetV1 *ov_renpy_bridge_testing_resolve_native_module_set(
    ov_bridge::LoadedSubstrate &substrate, const std::string &setId) {
  return ov_bridge::resolveNativeModuleSet(substrate, setId);
}

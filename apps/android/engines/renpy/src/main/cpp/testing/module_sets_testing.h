// Test variant exports for the module set resolution: the identifier rule, the validator and the
// resolver.
#ifndef OV_BRIDGE_MODULE_SETS_TESTING_H
#define OV_BRIDGE_MODULE_SETS_TESTING_H

#include <optional>
#include <string>

#include "ov_renpy/native_module_set.h"
#include "session/bridge_export.h"
#include "session/loaded_substrate.h"

// The answer is optional, so test it before reading the release.
OV_BRIDGE_EXPORT std::optional<std::string> ov_renpy_bridge_testing_catalog_release_of(const std::string &setId,
                                                                                      const std::string &abi);
// Here the ABI comes first, while the function above takes it second; all are strings, so swapped
// arguments still compile.
OV_BRIDGE_EXPORT std::string ov_renpy_bridge_testing_catalog_provider_file_name(const std::string &abi,
                                                                               const std::string &release);
// The return value is the verdict. error is a reference, so a string must be supplied even where
// success is expected.
OV_BRIDGE_EXPORT bool ov_renpy_bridge_testing_validate_native_module_set(const OVRenPyNativeModuleSetV1 *set,
                                                                         const std::string &abi, std::string &error);
OV_BRIDGE_EXPORT const OVRenPyNativeModuleSetV1 *ov_renpy_bridge_testing_resolve_native_module_set(
    ov_bridge::LoadedSubstrate &substrate, const std::string &setId);

#endif

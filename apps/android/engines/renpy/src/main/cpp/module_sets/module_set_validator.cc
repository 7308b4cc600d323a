#include "module_sets/module_set_validator.h"

#include "substrate/descriptor_text.h"

namespace ov_bridge {
namespace {

constexpr size_t kDigestLength = 64;

bool headerMatches(const OVRenPyNativeModuleSetV1 &set, const std::string &abi) {
  const uint32_t initializer = abi == "cp27" ? OV_RENPY_INITIALIZER_PY2 : OV_RENPY_INITIALIZER_PY3;
  return ov_table_check(&set, OV_RENPY_NATIVE_MODULE_SET_MAGIC, OV_RENPY_NATIVE_MODULE_SET_VERSION,
                        OV_RENPY_NATIVE_MODULE_SET_SIZE) == OV_TABLE_OK &&
         set.initializer_abi == initializer;
}

bool identityMatches(const OVRenPyNativeModuleSetV1 &set, const std::string &abi) {
  return textEquals(set.substrate_id, "renpy-substrate-" + abi + "-android") &&
         textEquals(set.union_id, "renpy-native-union-" + abi + "-android") && textEquals(set.abi, abi);
}

bool isLowerHexDigest(const char *digest) {
  if (digest == nullptr) return false;
  for (size_t i = 0; i < kDigestLength; ++i) {
    const char c = digest[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;  // also stops at a NUL
  }
  return digest[kDigestLength] == '\0';
}

bool digestsValid(const OVRenPyNativeModuleSetV1 &set) {
  for (const char *digest : set.digests) {
    if (!isLowerHexDigest(digest)) return false;
  }
  return true;
}

bool bindingComplete(const OVRenPyNativeModuleSetV1 &set) {
  return set.modules != nullptr && set.module_count >= 1 && set.keyed_modules != nullptr &&
         set.keyed_module_count >= 1 && set.keyed_module_count <= set.module_count && set.bind != nullptr &&
         set.unbind != nullptr && set.teardown != nullptr;
}

bool fail(std::string &error, const char *text) {
  error = text;
  return false;
}

}  // namespace

bool validateNativeModuleSet(const OVRenPyNativeModuleSetV1 *set, const std::string &abi, std::string &error) {
  if (set == nullptr) return fail(error, "Native module set descriptor is unavailable.");
  if (!headerMatches(*set, abi)) return fail(error, "Native module set descriptor ABI or initializer ABI mismatch.");
  if (!identityMatches(*set, abi)) return fail(error, "Native module set substrate/union/ABI identity mismatch.");
  if (!digestsValid(*set)) return fail(error, "Native module set SHA-256 digests are invalid.");
  if (!bindingComplete(*set)) return fail(error, "Native module set binding table is incomplete.");
  return true;
}

}  // namespace ov_bridge

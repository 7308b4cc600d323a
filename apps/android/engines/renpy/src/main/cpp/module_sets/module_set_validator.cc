/*
 * Runs the checks on a native module set descriptor in a fixed order: presence, header, identity,
 * digests, then hooks and counts. The first check that fails writes its text through fail and ends
 * the run, so later faults go unreported. The order matters, because the null test guards each
 * dereference and the header test settles the record's version and size before other fields are
 * read. On success the error string is left as the caller passed it.
 */
#include "module_sets/module_set_validator.h"

#include "module_set_rules.h"
#include "substrate/descriptor_text.h"

namespace ov_bridge {
namespace {

bool headerMatches(const OVRenPyNativeModuleSetV1 &set, const std::string &abi) {
  // Only "cp27" expects Python 2 initializers; every other ABI text, such as "cp39", expects
  // Python 3.
  const uint32_t initializer = abi == "cp27" ? OV_RENPY_INITIALIZER_PY2 : OV_RENPY_INITIALIZER_PY3;
  return ov_table_check(&set, OV_RENPY_NATIVE_MODULE_SET_MAGIC, OV_RENPY_NATIVE_MODULE_SET_VERSION,
                        OV_RENPY_NATIVE_MODULE_SET_SIZE) == OV_TABLE_OK &&
         set.initializer_abi == initializer;
}

bool identityMatches(const OVRenPyNativeModuleSetV1 &set, const std::string &abi) {
  return textEquals(set.substrate_id, "renpy-substrate-" + abi + "-android") &&
         textEquals(set.union_id, "renpy-native-union-" + abi + "-android") && textEquals(set.abi, abi);
}

bool digestsValid(const OVRenPyNativeModuleSetV1 &set) {
  // One bad digest refuses the whole set.
  for (const char *digest : set.digests) {
    if (!ov_renpy_module_set_digest_valid(digest)) return false;
  }
  return true;
}

// The substrate's count limits (its bind checks them with the same rule), so that nothing that
// walks a table as far as its count (the media host choice, the catalog payload query) reads
// past it.
bool bindingComplete(const OVRenPyNativeModuleSetV1 &set) {
  return set.bind != nullptr && set.unbind != nullptr && set.teardown != nullptr &&
         ov_renpy_module_set_counts_valid(&set);
}

// Returns false so that a check can set its text and leave in one statement.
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

/*
 * Answers whether a payload can be served by reading its texts, loading the substrate for the ABI,
 * resolving the set and testing it in stages. The first failure ends with false, and the error
 * texts filled in on the way are dropped. The order matters: the descriptor's tables are walked
 * here only after the checks on them have passed.
 */
#include "module_sets/catalog_payload.h"

#include "module_sets/module_set_bindability.h"
#include "module_sets/module_set_resolver.h"
#include "module_sets/module_set_validator.h"
#include "module_set_rules.h"
#include "session/java_utf8.h"
#include "substrate/descriptor_text.h"
#include "substrate/substrate_loader.h"

namespace ov_bridge {
namespace {

constexpr size_t kAbiLimit = 32;
constexpr size_t kSetIdLimit = 256;
constexpr size_t kReleaseLimit = 128;

std::unordered_set<std::string> keyedModuleNames(const OVRenPyNativeModuleSetV1 &set) {
  std::unordered_set<std::string> names;
  for (uint64_t i = 0; i < set.keyed_module_count; ++i) {
    // A std::string cannot be built from a null pointer, hence the test.
    if (set.keyed_modules[i].name != nullptr) names.insert(set.keyed_modules[i].name);
  }
  return names;
}

std::unordered_set<std::string> requirementTokens(const OVRenPyNativeModuleSetV1 &set) {
  std::unordered_set<std::string> tokens;
  for (uint64_t i = 0; i < set.requirement_count; ++i) {
    if (set.requirements[i] != nullptr) tokens.insert(set.requirements[i]);
  }
  return tokens;
}

}  // namespace

bool supportsCatalogPayload(JNIEnv *env, jstring abi, jstring setId, jstring release, jobjectArray modules,
                            jobjectArray requirements) {
  std::string abiText, setIdText, releaseText;
  // All arguments are checked before loadSubstrate, so a null array or unreadable text does not
  // bind the process to an ABI.
  if (!readJavaUtf8(env, abi, kAbiLimit, abiText) || !readJavaUtf8(env, setId, kSetIdLimit, setIdText) ||
      !readJavaUtf8(env, release, kReleaseLimit, releaseText) || modules == nullptr || requirements == nullptr) {
    return false;
  }
  std::string error;
  std::shared_ptr<LoadedSubstrate> substrate = loadSubstrate(abiText, error);
  if (substrate == nullptr) return false;
  const OVRenPyNativeModuleSetV1 *set = resolveNativeModuleSet(*substrate, setIdText);
  if (!validateNativeModuleSet(set, abiText, error)) return false;
  // What the substrate's bind also requires of texts and tables, so that true means the set can be
  // bound.
  if (!ov_renpy_module_set_tables_valid(set) || !textEquals(set->set_id, setIdText) ||
      !textEquals(set->engine_release, releaseText) ||
      !ov_renpy_module_set_text_valid(set->set_id) || !ov_renpy_module_set_text_valid(set->engine_release) ||
      !ov_renpy_module_set_text_valid(set->engine_profile) || set->requirements == nullptr) {
    return false;
  }
  // A payload the process could resolve but never bind again is not served by this process.
  if (!moduleSetBindable(*substrate, set, error)) return false;
  // The payload may name fewer entries than the set offers: with keyed modules a, b and c, a
  // payload of a and c passes and one of a and d fails.
  return allJavaStringsInSet(env, modules, keyedModuleNames(*set)) &&
         allJavaStringsInSet(env, requirements, requirementTokens(*set));
}

}  // namespace ov_bridge

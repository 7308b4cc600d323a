// The bridge's descriptor check: each row breaks (or changes) one field of a valid descriptor and
// names the exact text the check answers, "" for an accepted descriptor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "module_set_fixture.h"
#include "testing/module_sets_testing.h"

namespace {

using module_sets_test::validSet;

// The texts are repeated here instead of being shared with the validator, so a change of wording
// there makes these tests fail.
constexpr char kUnavailable[] = "Native module set descriptor is unavailable.";
constexpr char kHeader[] = "Native module set descriptor ABI or initializer ABI mismatch.";
constexpr char kIdentity[] = "Native module set substrate/union/ABI identity mismatch.";
constexpr char kDigests[] = "Native module set SHA-256 digests are invalid.";
constexpr char kBinding[] = "Native module set binding table is incomplete.";

// Each of these departs from a valid digest in one way: letter case, 63 characters, 65 characters,
// or a last character "g" that is no hex digit.
const char kUpperDigest[] = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
const char kShortDigest[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde";
const char kLongDigest[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0";
const char kNonHexDigest[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg";

// 4097 well-formed entries "m0000".. and 257 ascending tokens "t000"..; the rows take a prefix.
const OVRenPyNativeModuleBindingV1 *manyModules() {
  // Both vectors are filled on the first call and not changed after it, so the returned pointer
  // stays good for the rest of the process.
  static std::vector<std::string> names;
  static std::vector<OVRenPyNativeModuleBindingV1> entries;
  if (entries.empty()) {
    // One more than the largest accepted count, so the 4097 row has a real entry behind each
    // counted one and is refused for the count alone.
    for (uint32_t i = 0; i < 4097; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "m%04u", i);
      names.push_back(name);
    }
    // A second loop, because c_str() pointers may be taken only once names has stopped growing. A
    // growing vector moves its strings, and a short string keeps its characters inside the object
    // that moves.
    for (uint32_t i = 0; i < 4097; ++i)
      entries.push_back({32, i, names[i].c_str(), "PyInit_m", module_sets_test::noInit});
  }
  return entries.data();
}
// The keyed rows of validSet name "renpy.a" and "renpy.b", which the large table lacks, so it gets
// a keyed row naming its own first entry.
const OVRenPyNativeKeyedModuleBindingV1 kFirstOfMany[1] = {{40, 0, "m0000", "k-m", "PyInit_m", module_sets_test::noInit}};
// The count may be at most 4097, the number of entries that are built.
void useManyModules(OVRenPyNativeModuleSetV1 &set, uint64_t count) {
  set.modules = manyModules();
  set.module_count = count;
  set.keyed_modules = kFirstOfMany;
  set.keyed_module_count = 1;
}
const char *const *manyRequirements() {
  static std::vector<std::string> tokens;
  static std::vector<const char *> pointers;
  if (pointers.empty()) {
    for (int i = 0; i < 257; ++i) {
      char token[16];
      // Zero padding keeps the tokens ascending as text: "t002" sorts before "t010", while "t2"
      // would sort after "t10".
      std::snprintf(token, sizeof token, "t%03d", i);
      tokens.push_back(token);
    }
    // The pointers are collected after the last push_back, since growth of tokens would leave
    // earlier ones dangling.
    for (const std::string &t : tokens) pointers.push_back(t.c_str());
  }
  return pointers.data();
}

// The ABI serves twice, to build the valid set and as the session's ABI in the check, so a
// mismatch has to come from the change.
struct ValidatorCase {
  const char *name;
  const char *abi;
  void (*change)(OVRenPyNativeModuleSetV1 &set);
  const char *error;  // "" when accepted
};
void PrintTo(const ValidatorCase &row, std::ostream *out) { *out << row.name; }

class ValidateNativeModuleSet : public testing::TestWithParam<ValidatorCase> {};

TEST_P(ValidateNativeModuleSet, FirstFailedCheckNamesItsText) {
  const ValidatorCase &row = GetParam();
  // Each row gets its own copy of the record, so a change cannot carry over to the next row.
  OVRenPyNativeModuleSetV1 set = validSet(row.abi);
  row.change(set);
  // A refusal that forgot to set its text would leave this word, which no row expects.
  std::string error = "untouched";
  const bool accepted = ov_renpy_bridge_testing_validate_native_module_set(&set, row.abi, error);
  if (row.error[0] == '\0') {
    EXPECT_TRUE(accepted) << error;
  } else {
    EXPECT_FALSE(accepted);
    EXPECT_EQ(error, row.error);
  }
}

// The body is a single macro argument, so it may hold commas only inside parentheses, as in
// useManyModules(set, 4096). Assignments are parted by semicolons for that reason.
#define ROW(name, abi, body, error) \
  ValidatorCase { name, abi, [](OVRenPyNativeModuleSetV1 &set) { (void)set; body; }, error }

// Limits are tested from both sides: 256 requirements and 4096 modules are accepted, 257 and 4097
// refused. Rows with 5000 or 1ull << 40 leave the short arrays in place, so they pass only if the
// count is refused before a table is walked. With both module counts at 1ull << 40 the keyed count
// does not exceed the modules, so only the upper limit can refuse the set. A record larger than
// needed is accepted, but a newer minor version is not.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidateNativeModuleSet,
    testing::Values(
        ROW("Valid", "cp312", {}, ""),
        ROW("ValidCp39", "cp39", {}, ""),
        ROW("ValidCp27WithPython2Initializers", "cp27", { set.initializer_abi = OV_RENPY_INITIALIZER_PY2; }, ""),
        ROW("LargerRecord", "cp312", { set.size = 4096; }, ""),
        ROW("NoRequirementsReleaseSetIdOrProfile", "cp312",
            {
              set.requirements = nullptr;
              set.requirement_count = 0;
              set.engine_release = nullptr;
              set.set_id = nullptr;
              set.engine_profile = nullptr;
            },
            ""),
        ROW("KeyedAsManyAsModules", "cp312", { set.keyed_module_count = 2; }, ""),
        ROW("Magic", "cp312", { set.magic = OV_FOURCC('O', 'V', 'R', 'A'); }, kHeader),
        ROW("OlderVersion", "cp312", { set.version = OV_VERSION(1, 1); }, kHeader),
        ROW("NewerMinorVersion", "cp312", { set.version = OV_VERSION(1, 3); }, kHeader),
        ROW("Size159", "cp312", { set.size = 159; }, kHeader),
        ROW("Python2InitializersForCp312", "cp312", { set.initializer_abi = OV_RENPY_INITIALIZER_PY2; }, kHeader),
        ROW("Python3InitializersForCp27", "cp27", { set.initializer_abi = OV_RENPY_INITIALIZER_PY3; }, kHeader),
        ROW("UnknownInitializer", "cp39", { set.initializer_abi = 3; }, kHeader),
        ROW("SubstrateIdOtherAbi", "cp312", { set.substrate_id = "renpy-substrate-cp39-android"; }, kIdentity),
        ROW("SubstrateIdNull", "cp312", { set.substrate_id = nullptr; }, kIdentity),
        ROW("UnionIdOtherAbi", "cp312", { set.union_id = "renpy-native-union-cp39-android"; }, kIdentity),
        ROW("UnionIdNull", "cp312", { set.union_id = nullptr; }, kIdentity),
        ROW("AbiOther", "cp312", { set.abi = "cp39"; }, kIdentity),
        ROW("AbiNull", "cp312", { set.abi = nullptr; }, kIdentity),
        ROW("AbiLonger", "cp312", { set.abi = "cp3120"; }, kIdentity),
        ROW("Digest0Null", "cp312", { set.digests[0] = nullptr; }, kDigests),
        ROW("Digest1UpperCase", "cp312", { set.digests[1] = kUpperDigest; }, kDigests),
        ROW("Digest2Short", "cp312", { set.digests[2] = kShortDigest; }, kDigests),
        ROW("Digest2SixtyFiveCharacters", "cp312", { set.digests[2] = kLongDigest; }, kDigests),
        ROW("Digest0NonHex", "cp312", { set.digests[0] = kNonHexDigest; }, kDigests),
        ROW("Digest1Empty", "cp312", { set.digests[1] = ""; }, kDigests),
        ROW("ModulesNull", "cp312", { set.modules = nullptr; }, kBinding),
        ROW("ModuleCountZero", "cp312", { set.module_count = 0; }, kBinding),
        ROW("KeyedNull", "cp312", { set.keyed_modules = nullptr; }, kBinding),
        ROW("KeyedCountZero", "cp312", { set.keyed_module_count = 0; }, kBinding),
        ROW("KeyedMoreThanModules", "cp312", { set.keyed_module_count = 3; }, kBinding),
        // The substrate's count limits (module_set_rules.h), checked before any table is read.
        ROW("RequirementCount256", "cp312", { set.requirements = manyRequirements(); set.requirement_count = 256; }, ""),
        ROW("RequirementCount257", "cp312", { set.requirements = manyRequirements(); set.requirement_count = 257; }, kBinding),
        ROW("RequirementCount5000", "cp312", { set.requirement_count = 5000; }, kBinding),
        ROW("RequirementCountTwoTo40", "cp312", { set.requirement_count = 1ull << 40; }, kBinding),
        ROW("RequirementsNullWithACount", "cp312", { set.requirements = nullptr; }, kBinding),
        ROW("ModuleCount4096", "cp312", { useManyModules(set, 4096); }, ""),
        ROW("ModuleCount4097", "cp312", { useManyModules(set, 4097); }, kBinding),
        ROW("ModuleCountTwoTo40", "cp312", { set.module_count = 1ull << 40; }, kBinding),
        ROW("ModuleAndKeyedCountTwoTo40", "cp312",
            {
              set.module_count = 1ull << 40;
              set.keyed_module_count = 1ull << 40;
            },
            kBinding),
        ROW("BindHookNull", "cp312", { set.bind = nullptr; }, kBinding),
        ROW("UnbindHookNull", "cp312", { set.unbind = nullptr; }, kBinding),
        ROW("TeardownHookNull", "cp312", { set.teardown = nullptr; }, kBinding),
        // Several faults: the first row of the check decides.
        ROW("HeaderBeforeIdentity", "cp312",
            {
              set.size = 8;
              set.abi = nullptr;
            },
            kHeader),
        ROW("IdentityBeforeDigests", "cp312",
            {
              set.union_id = "x";
              set.digests[0] = nullptr;
            },
            kIdentity),
        ROW("DigestsBeforeBinding", "cp312",
            {
              set.digests[2] = kUpperDigest;
              set.modules = nullptr;
            },
            kDigests)));

// Kept out of the table because each row there passes the address of a real set. The text has to
// be set for a null descriptor as well.
TEST(ValidateNativeModuleSetNull, IsUnavailable) {
  std::string error;
  EXPECT_FALSE(ov_renpy_bridge_testing_validate_native_module_set(nullptr, "cp312", error));
  EXPECT_EQ(error, kUnavailable);
}

}  // namespace

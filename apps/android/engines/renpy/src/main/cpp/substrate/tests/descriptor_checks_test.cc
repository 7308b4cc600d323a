// Every check of the init record, the substrate descriptor and the runtime API table, each by a
// stand-in substrate that breaks only that one: the exact refusal text, the library unloaded
// again, and nothing cached, so a good substrate loads afterwards.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "substrate_fixtures.h"

namespace {

using substrate_test::loadVariant;
using substrate_test::variantIsLoaded;

// Five variants share this text, one for each broken part of the init record; the later checks
// have texts of their own. A test compares the whole string, so a reworded message in the loader
// has to be changed here too.
constexpr char kBindText[] = "Failed to bind Android host bridge for libvn_substrate_cp312.so";
constexpr char kNullDescriptor[] = "Substrate accessor returned null descriptor.";
constexpr char kHeader[] = "Substrate descriptor ABI/header validation failed.";
constexpr char kId[] = "Substrate descriptor ID mismatch.";
constexpr char kAbi[] = "Substrate descriptor Python ABI mismatch.";
constexpr char kVersionMetadata[] = "Substrate descriptor missing Python version metadata.";
constexpr char kVersionAnswer[] = "Py_GetVersion does not match the native substrate descriptor.";
constexpr char kApiTable[] = "Substrate runtime API function table is incomplete or invalid.";
constexpr char kRuntimeAbi[] = "Substrate runtime host ABI version mismatch.";

struct Refusal {
  std::string variant;  // the fixture's directory, also the case's name
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. A failing case then prints its variant instead of the raw bytes of the struct.
void PrintTo(const Refusal &row, std::ostream *os) { *os << row.variant; }

std::vector<Refusal> refusals() {
  std::vector<Refusal> rows = {
      {"init_fails", kBindText},
      {"init_magic", kBindText},
      {"init_version", kBindText},
      {"init_no_accessor", kBindText},
      {"init_no_lookup", kBindText},
      {"descriptor_null", kNullDescriptor},
      {"descriptor_magic", kHeader},
      {"descriptor_version", kHeader},
      {"descriptor_size", kHeader},
      {"descriptor_reserved", kHeader},
      {"id_other_abi", kId},
      {"id_null", kId},
      {"abi_other", kAbi},
      {"abi_null", kAbi},
      {"python_version_null", kVersionMetadata},
      {"python_version_empty", kVersionMetadata},
      {"version_function_null", kVersionMetadata},
      {"version_answer_older", kVersionAnswer},   // 3.12.8 described, 3.12.7 running
      {"version_answer_longer", kVersionAnswer},  // 3.12.1 described, 3.12.10 running
      {"version_answer_null", kVersionAnswer},
      {"api_null", kApiTable},
      {"api_magic", kApiTable},
      {"api_version", kApiTable},  // 1.4: versions compare for equality
      {"api_size", kApiTable},
      {"api_reserved", kApiTable},
      {"runtime_abi", kRuntimeAbi},
  };
  // Adds api_null_entry_0 to api_null_entry_15, so that each of these sixteen table entries is
  // null once while the others can be valid. A further entry is tested only when this bound grows
  // and a variant directory with the next number exists.
  for (int entry = 0; entry < 16; ++entry) rows.push_back({"api_null_entry_" + std::to_string(entry), kApiTable});
  return rows;
}

class DescriptorChecks : public ::testing::TestWithParam<Refusal> {};

// Each case needs a process of its own: it ends with the valid substrate cached, and a later cp312
// load would get that cached object back whatever directory was set, so the next broken variant
// would never be opened.
TEST_P(DescriptorChecks, RefusesUnloadsAndCachesNothing) {
  const Refusal &row = GetParam();
  auto refused = loadVariant(row.variant);
  EXPECT_EQ(refused.substrate, nullptr);
  EXPECT_EQ(refused.error, row.text);
  EXPECT_FALSE(variantIsLoaded(row.variant)) << "a refused substrate stays loaded";

  // The same ABI is asked for again in the same process. Had the refusal left the broken substrate
  // cached, this load would return it without looking into the new directory.
  auto accepted = loadVariant("valid");
  ASSERT_NE(accepted.substrate, nullptr) << accepted.error;
  EXPECT_EQ(accepted.substrate->fileName, "libvn_substrate_cp312.so");
}

// The variant becomes the test's name. GoogleTest aborts on a duplicate name or one with
// characters other than letters, digits and underscores, so variant directories have to keep to
// these.
INSTANTIATE_TEST_SUITE_P(Substrate, DescriptorChecks, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal> &info) { return info.param.variant; });

}  // namespace

// Which set identifiers have the catalog form, the release they carry and the provider they name.
#include <gtest/gtest.h>

#include "testing/module_sets_testing.h"

namespace {

// The ABI is given apart from the identifier, so a row can make the two disagree, as OtherAbi does
// with a cp39 identifier and "cp312".
struct IdCase {
  const char *name;
  const char *setId;
  const char *abi;
  const char *release;  // null: not of the catalog form
};
void PrintTo(const IdCase &row, std::ostream *out) { *out << row.name; }

class CatalogSetId : public testing::TestWithParam<IdCase> {};

TEST_P(CatalogSetId, ReleaseOnlyForTheCatalogForm) {
  const IdCase &row = GetParam();
  const auto release = ov_renpy_bridge_testing_catalog_release_of(row.setId, row.abi);
  if (row.release == nullptr) {
    // The streamed *release is evaluated only when the expectation fails, which is when a value is
    // present.
    EXPECT_FALSE(release.has_value()) << *release;
  } else {
    // ASSERT ends the test here on an empty result, so the next line never dereferences one.
    ASSERT_TRUE(release.has_value());
    EXPECT_EQ(*release, row.release);
  }
}

// The accepted form is "renpy-", groups of digits parted by single dots, then "-", the given ABI
// and "-android". In AbiSuffixOfAnother the text does end in "cp312-android", but "8.5.4-x" would
// be left in front of it, which is no release.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogSetId,
    testing::Values(IdCase{"ThreeParts", "renpy-8.5.4-cp312-android", "cp312", "8.5.4"},
                    IdCase{"BuildNumber", "renpy-8.5.4.26081701-cp312-android", "cp312", "8.5.4.26081701"},
                    IdCase{"OneDigit", "renpy-8-cp312-android", "cp312", "8"},
                    IdCase{"Cp27", "renpy-7.8.7-cp27-android", "cp27", "7.8.7"},
                    IdCase{"LeadingDot", "renpy-.8.5-cp312-android", "cp312", nullptr},
                    IdCase{"TrailingDot", "renpy-8.5.-cp312-android", "cp312", nullptr},
                    IdCase{"DoubleDot", "renpy-8..5-cp312-android", "cp312", nullptr},
                    IdCase{"Letter", "renpy-8.5a-cp312-android", "cp312", nullptr},
                    IdCase{"EmptyRelease", "renpy--cp312-android", "cp312", nullptr},
                    IdCase{"OtherAbi", "renpy-8.5.4-cp39-android", "cp312", nullptr},
                    IdCase{"AbiSuffixOfAnother", "renpy-8.5.4-xcp312-android", "cp312", nullptr},
                    IdCase{"Hyphen", "renpy-8-5-cp312-android", "cp312", nullptr},
                    IdCase{"NoPrefix", "8.5.4-cp312-android", "cp312", nullptr},
                    IdCase{"PrefixCase", "Renpy-8.5.4-cp312-android", "cp312", nullptr},
                    IdCase{"TrailingText", "renpy-8.5.4-cp312-android-x", "cp312", nullptr},
                    IdCase{"Empty", "", "cp312", nullptr},
                    IdCase{"Default", "default", "cp312", nullptr},
                    IdCase{"SetFamily", "renpy-native-module-set-cp312-8.5.4", "cp312", nullptr}));

// Only the dots of the release change, so "8.5.4" becomes "8_5_4" and "7" stays as it is. Since a
// release of the catalog form holds just digits and single dots, two different releases cannot
// compose the same file name.
TEST(CatalogProviderFileName, DotsBecomeUnderscores) {
  EXPECT_EQ(ov_renpy_bridge_testing_catalog_provider_file_name("cp312", "8.5.4"), "libvn_modules_cp312_8_5_4.so");
  EXPECT_EQ(ov_renpy_bridge_testing_catalog_provider_file_name("cp39", "8.3.7.24111502"),
            "libvn_modules_cp39_8_3_7_24111502.so");
  EXPECT_EQ(ov_renpy_bridge_testing_catalog_provider_file_name("cp27", "7"), "libvn_modules_cp27_7.so");
}

}  // namespace

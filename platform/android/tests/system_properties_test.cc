// The system properties stand-in: values set by tests, read back like bionic answers them.
#include <sys/system_properties.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ov_platform/system_properties_control.h"

namespace {

// Not zero, so a terminator written past the limit is noticed as well as a stray character.
constexpr char kSentinel = '\x5a';

// Reads name into a PROP_VALUE_MAX buffer followed by sentinel bytes, checking they survive.
std::string Get(const char *name, int *length) {
  char buffer[PROP_VALUE_MAX + 8];
  // Filling the whole buffer also shows whether the call writes a terminator: if it wrote nothing,
  // Get would return sentinels instead of an empty string.
  std::memset(buffer, kSentinel, sizeof buffer);
  *length = __system_property_get(name, buffer);
  for (size_t i = PROP_VALUE_MAX; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], kSentinel) << "overrun at " << i;
  // The bound keeps the scan inside the value area even if no terminator was written.
  return std::string(buffer, strnlen(buffer, PROP_VALUE_MAX));
}

TEST(SystemPropertiesTest, SetValuesReadBackAndUnknownOnesAreEmpty) {
  // The longest value that is accepted, as one byte is left for the terminator.
  const std::string longest(PROP_VALUE_MAX - 1, 'v');
  ASSERT_EQ(ov_platform_set_system_property("ro.product.manufacturer", "Nurv"), 0);
  ASSERT_EQ(ov_platform_set_system_property("ro.product.model", "Test Phone 7"), 0);
  ASSERT_EQ(ov_platform_set_system_property("long.value", longest.c_str()), 0);
  ASSERT_EQ(ov_platform_set_system_property("empty.value", ""), 0);

  struct Case {
    const char *name;
    std::string expected;
  } const cases[] = {
      {"ro.product.manufacturer", "Nurv"},
      {"ro.product.model", "Test Phone 7"},
      {"long.value", longest},
      {"empty.value", ""},
      {"ro.unknown", ""},
      {"ro.product", ""},
  };
  // Names match whole: "ro.product" is the start of two names that are set, yet reads as empty. An
  // empty value and an unknown name give the same answer, "" with length 0.
  for (const Case &c : cases) {
    int length = -1;
    EXPECT_EQ(Get(c.name, &length), c.expected) << c.name;
    EXPECT_EQ(length, static_cast<int>(c.expected.size())) << c.name;
  }
  int length = -1;
  EXPECT_EQ(Get(nullptr, &length), "");
  EXPECT_EQ(length, 0);
}

TEST(SystemPropertiesTest, RefusedSetsChangeNothing) {
  ASSERT_EQ(ov_platform_set_system_property("ro.product.model", "Before"), 0);
  // One character more than the longest accepted value.
  const std::string too_long(PROP_VALUE_MAX, 'v');
  EXPECT_EQ(ov_platform_set_system_property("ro.product.model", too_long.c_str()), -1);
  EXPECT_EQ(ov_platform_set_system_property("", "x"), -1);
  EXPECT_EQ(ov_platform_set_system_property(nullptr, "x"), -1);

  int length = -1;
  // The refusal comes before the table is touched, so the earlier value is still there.
  EXPECT_EQ(Get("ro.product.model", &length), "Before");
  EXPECT_EQ(Get("", &length), "");
}

TEST(SystemPropertiesTest, NullValueAndClearRemoveProperties) {
  ASSERT_EQ(ov_platform_set_system_property("a", "1"), 0);
  ASSERT_EQ(ov_platform_set_system_property("b", "2"), 0);
  // A null value removes only this name, while an empty string would store an empty value.
  ASSERT_EQ(ov_platform_set_system_property("a", nullptr), 0);
  int length = -1;
  EXPECT_EQ(Get("a", &length), "");
  EXPECT_EQ(Get("b", &length), "2");

  ov_platform_clear_system_properties();
  EXPECT_EQ(Get("b", &length), "");
  EXPECT_EQ(length, 0);
}

// The exact counts need a start from zero, which in file order the clear at the end of the
// preceding test provides. No property is set here, so these lookups find nothing and are counted
// all the same.
TEST(SystemPropertiesTest, ReadsAreCountedPerName) {
  char value[PROP_VALUE_MAX];
  __system_property_get("ro.product.model", value);
  __system_property_get("ro.product.model", value);
  __system_property_get("ro.product.manufacturer", value);
  EXPECT_EQ(ov_platform_system_property_reads("ro.product.model"), 2u);
  EXPECT_EQ(ov_platform_system_property_reads("ro.product.manufacturer"), 1u);
  // Asking for a count is not itself a read.
  EXPECT_EQ(ov_platform_system_property_reads("never.read"), 0u);

  ov_platform_clear_system_properties();
  EXPECT_EQ(ov_platform_system_property_reads("ro.product.model"), 0u);
}

}  // namespace

// The set's records (base and every alias) and which identifiers its lookup answers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "expected_sets.h"

namespace {

#define DESCRIPTOR_SUITE OV_ABI_SUITE(ModuleSetDescriptor)

// Null is tested before strlen, so a missing digest gives false instead of a crash. The length
// must be exactly 64, and uppercase hex digits are refused.
bool lower_hex_digest(const char *text) {
  if (text == nullptr || std::strlen(text) != 64) return false;
  for (const char *c = text; *c != '\0'; ++c)
    if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) return false;
  return true;
}

// The prefix is joined first and the dots are replaced afterwards over the whole string, so a dot
// in the prefix would change too. A module "a.b" becomes the prefix followed by "a_b".
std::string symbol_for(const std::string &name) {
  std::string symbol = expected_set().init_prefix + name;
  for (char &c : symbol)
    if (c == '.') c = '_';
  return symbol;
}

// Everything a record of this set keeps, whichever identifier found it.
void expect_invariants(const OVRenPyNativeModuleSetV1 *set) {
  const ExpectedSet &e = expected_set();
  // A fatal assertion leaves only this function, before the dereferences below; it does not end
  // the test that called it.
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->magic, OV_RENPY_NATIVE_MODULE_SET_MAGIC);
  // Compares the first four bytes as they lie in memory, which pins the byte order and the place
  // of the magic at the start of the record. The integer comparison above cannot show either.
  EXPECT_EQ(std::memcmp(set, "MNVO", 4), 0);
  EXPECT_EQ(set->version, 0x00010002u);
  EXPECT_EQ(set->size, 160u);
  EXPECT_EQ(set->initializer_abi, e.initializer_abi);
  EXPECT_STREQ(set->union_id, (std::string("renpy-native-union-") + e.abi + "-android").c_str());
  EXPECT_STREQ(set->substrate_id, (std::string("renpy-substrate-") + e.abi + "-android").c_str());
  EXPECT_STREQ(set->abi, e.abi);
  // A std::set of strings drops equal contents, so two digests with the same text would leave two
  // entries and fail the count of three, even if they are stored at different addresses.
  std::set<std::string> digests;
  for (const char *digest : set->digests) {
    EXPECT_TRUE(lower_hex_digest(digest)) << digest;
    digests.insert(digest);
  }
  EXPECT_EQ(digests.size(), 3u) << "the three digests are not different";

  // Fatal, because the loop below indexes both the record's array and the expected list by this
  // count.
  ASSERT_EQ(set->requirement_count, e.requirements.size());
  int media_tokens = 0;
  for (uint64_t i = 0; i < set->requirement_count; ++i) {
    EXPECT_STREQ(set->requirements[i], e.requirements[i]);
    // Strictly less in byte order means sorted and without duplicates; the first entry has nothing
    // before it to compare with.
    if (i > 0) {
      EXPECT_LT(std::strcmp(set->requirements[i - 1], set->requirements[i]), 0);
    }
    // 14 is the length of "media-backend-", so only the start of the token is compared. Each match
    // adds 1, and exactly one requirement must match.
    media_tokens += std::strncmp(set->requirements[i], "media-backend-", 14) == 0;
  }
  EXPECT_EQ(media_tokens, 1);

  ASSERT_EQ(set->module_count, e.module_count);
  // Both counts are fatal checks because one loop walks the two tables side by side. The reads of
  // the first and last module also depend on them.
  ASSERT_EQ(set->keyed_module_count, e.module_count);
  EXPECT_STREQ(set->modules[0].name, e.first_module);
  EXPECT_STREQ(set->modules[set->module_count - 1].name, e.last_module);
  for (uint64_t i = 0; i < set->module_count; ++i) {
    const OVRenPyNativeModuleBindingV1 &m = set->modules[i];
    const OVRenPyNativeKeyedModuleBindingV1 &k = set->keyed_modules[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.size, 32u);
    // The stored index must equal the position in the table, so reordering the modules means
    // renumbering them as well.
    EXPECT_EQ(m.index, i);
    if (i > 0) {
      EXPECT_LT(std::strcmp(set->modules[i - 1].name, m.name), 0);
    }
    EXPECT_EQ(m.init_symbol, symbol_for(m.name));
    EXPECT_NE(m.init, nullptr);
    EXPECT_LT(std::strlen(m.name), 1024u);
    EXPECT_EQ(k.size, 40u);
    // Row i of the keyed table must point back to row i of the plain table and agree with it on
    // name, symbol and function.
    EXPECT_EQ(k.module_index, i);
    EXPECT_STREQ(k.name, m.name);
    EXPECT_STREQ(k.init_symbol, m.init_symbol);
    // The key is the expected key prefix followed directly by the init symbol, in which dots are
    // already underscores.
    EXPECT_EQ(k.key, std::string(e.key_prefix) + m.init_symbol);
    EXPECT_EQ(k.init, m.init);
  }
  EXPECT_NE(set->bind, nullptr);
  EXPECT_NE(set->unbind, nullptr);
  EXPECT_NE(set->teardown, nullptr);
}

TEST(DESCRIPTOR_SUITE, BaseRecordDescribesTheSet) {
  const ExpectedSet &e = expected_set();
  const OVRenPyNativeModuleSetV1 *base = OV_TEST_LOOKUP(nullptr);
  expect_invariants(base);
  EXPECT_STREQ(base->engine_profile, e.engine_profile);
  EXPECT_STREQ(base->engine_release, e.engine_release);
  EXPECT_STREQ(base->set_id, e.set_id);
}

TEST(DESCRIPTOR_SUITE, EveryAliasIsTheBaseWithItsOwnReleaseAtItsOwnAddress) {
  const ExpectedSet &e = expected_set();
  const OVRenPyNativeModuleSetV1 *base = OV_TEST_LOOKUP(nullptr);
  // Seeded with the base's address, so an alias that is answered with the base record itself fails
  // the insert, just like two aliases that share one record.
  std::set<const void *> addresses{base};
  for (const ExpectedAlias &a : e.aliases) {
    SCOPED_TRACE(a.set_id);
    const OVRenPyNativeModuleSetV1 *alias = OV_TEST_LOOKUP(a.set_id);
    expect_invariants(alias);
    EXPECT_TRUE(addresses.insert(alias).second) << "shares an address";
    EXPECT_STREQ(alias->set_id, a.set_id);
    EXPECT_STREQ(alias->engine_release, a.engine_release);
    EXPECT_STREQ(alias->engine_profile, a.engine_profile);
    // Shared with the base, so that a later session may bind the alias over the registered table.
    EXPECT_EQ(alias->modules, base->modules);
    // Pointer comparison: a second table with equal contents would fail here. The digests below
    // are compared by address too.
    EXPECT_EQ(alias->keyed_modules, base->keyed_modules);
    EXPECT_EQ(alias->requirements, base->requirements);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(alias->digests[i], base->digests[i]);
    EXPECT_EQ(alias->bind, base->bind);
    EXPECT_EQ(alias->unbind, base->unbind);
    EXPECT_EQ(alias->teardown, base->teardown);
    EXPECT_EQ(OV_TEST_LOOKUP(a.set_id), alias) << "a second lookup answers another record";
  }
}

TEST(DESCRIPTOR_SUITE, LookupAnswers) {
  const ExpectedSet &e = expected_set();
  const OVRenPyNativeModuleSetV1 *base = OV_TEST_LOOKUP(nullptr);
  const std::string prefix = e.identifier_prefix;
  const std::string one_short = prefix.substr(0, prefix.size() - 1);
  // True expects the base record, false expects null. The prefix matches alone or with any tail,
  // but not with its last character missing. The set id matches only in full, so the set id plus
  // "x" must not itself begin with the identifier prefix.
  struct Case {
    std::string id;
    bool base;
  } cases[] = {
      {"", true},
      {"default", true},
      {e.set_id, true},
      {prefix, true},
      {prefix + "anything", true},
      {one_short, false},
      {"Default", false},
      {e.foreign_set_id, false},
      {std::string(e.set_id) + "x", false},
      {"renpy-native-module-set-cp11-", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("\"" + c.id + "\"");
    EXPECT_EQ(OV_TEST_LOOKUP(c.id.c_str()), c.base ? base : nullptr);
  }
}

TEST(DESCRIPTOR_SUITE, ConcurrentFirstLookupsAllSeeBuiltAliases) {
  const ExpectedSet &e = expected_set();
  if (e.aliases.empty()) GTEST_SKIP() << "this set has no aliases";
  std::vector<std::thread> threads;
  // The threads only count mismatches in an atomic; the single assertion is made on the main
  // thread after the joins.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (const ExpectedAlias &a : e.aliases) {
        const OVRenPyNativeModuleSetV1 *alias = OV_TEST_LOOKUP(a.set_id);
        // The null test comes first, so the fields are read only from a record that was found.
        if (alias == nullptr || alias->magic != OV_RENPY_NATIVE_MODULE_SET_MAGIC ||
            std::strcmp(alias->set_id, a.set_id) != 0)
          ++wrong;
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace

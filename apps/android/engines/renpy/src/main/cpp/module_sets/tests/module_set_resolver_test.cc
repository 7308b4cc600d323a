// Resolving a set identifier: the substrate's own set first, then a catalog provider by file name,
// accepted and cached only when its answer passes every check, unloaded otherwise.
#include <android/log.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_set_fixture.h"
#include "ov_platform/log_capture.h"
#include "testing/module_sets_testing.h"

namespace {

using module_sets_test::providerIsLoaded;
using module_sets_test::providerLookups;
using module_sets_test::providerPath;

// The substrate's own lookup: answers kOwnSet for kOwnId only, and records what it was asked.
const char kOwnId[] = "renpy-8.5.4-cp312-android";
// Tests compare against this object's address, which tells the substrate's own answer from a
// provider's equal-looking set.
const OVRenPyNativeModuleSetV1 kOwnSet = module_sets_test::validSet();
// Nothing clears this list, so a test that expects its exact content needs a process in which
// ownLookup has not run before.
std::vector<std::string> g_ownAsked;

const OVRenPyNativeModuleSetV1 *ownLookup(const char *setId) {
  g_ownAsked.emplace_back(setId);
  return std::string(setId) == kOwnId ? &kOwnSet : nullptr;
}
// Used where the provider must be reached although kOwnId would have been answered by ownLookup.
const OVRenPyNativeModuleSetV1 *ownLookupKnowingNothing(const char *) { return nullptr; }

// Each call returns the same object and sets its ABI and lookup anew, while the cache inside it is
// kept. A bare substrate() that only reads the cache therefore also puts ownLookup and "cp312"
// back, so a test that resolves again has to pass its lookup again.
ov_bridge::LoadedSubstrate &substrate(OVRenPyNativeModuleSetLookupV1 lookup = ownLookup,
                                      const char *abi = "cp312") {
  static ov_bridge::LoadedSubstrate loaded;
  loaded.abi = abi;
  loaded.initRecord.native_module_set = lookup;
  return loaded;
}

// A provider file for this very release exists, as the test that loads it shows. That it is not
// loaded here proves the order: the own lookup is asked once, and its answer ends the search. An
// own answer is not cached either.
TEST(ResolveNativeModuleSet, TheSubstratesOwnSetAnswersFirstWithoutTheProvider) {
  const OVRenPyNativeModuleSetV1 *set = ov_renpy_bridge_testing_resolve_native_module_set(substrate(), kOwnId);
  EXPECT_EQ(set, &kOwnSet);
  EXPECT_EQ(g_ownAsked, std::vector<std::string>{kOwnId});
  EXPECT_FALSE(providerIsLoaded("libvn_modules_cp312_8_5_4.so"));
  EXPECT_TRUE(substrate().catalogCache.empty());
}

TEST(ResolveNativeModuleSet, TheSubstratesOwnAnswerIsReturnedUnchecked) {
  // An own set that the validator refuses still comes back: SDL_main checks it and names why.
  static OVRenPyNativeModuleSetV1 broken = module_sets_test::validSet();
  broken.magic = 0;
  // The lambda can become a plain function pointer because broken is static and needs no capture.
  auto lookup = [](const char *) -> const OVRenPyNativeModuleSetV1 * { return &broken; };
  EXPECT_EQ(ov_renpy_bridge_testing_resolve_native_module_set(substrate(lookup), "anything"), &broken);
}

TEST(ResolveNativeModuleSet, UnknownToTheSubstrateTheProviderIsLoadedAcceptedAndCached) {
  // Drops lines captured earlier, so that the line found below must come from this load.
  ov_platform_log_clear();
  const std::string setId = "renpy-8.5.4-cp312-android";
  // The own lookup answers null, so the release "8.5.4" is taken from the identifier and leads to
  // libvn_modules_cp312_8_5_4.so. The provider's set passes the checks and is stored under the
  // full identifier.
  const OVRenPyNativeModuleSetV1 *set =
      ov_renpy_bridge_testing_resolve_native_module_set(substrate(ownLookupKnowingNothing), setId);
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(set->set_id, setId.c_str());
  EXPECT_STREQ(set->engine_release, "8.5.4");
  EXPECT_TRUE(providerIsLoaded("libvn_modules_cp312_8_5_4.so"));
  // Reading the counter is not itself a lookup, so the 1 is the resolver's single question.
  EXPECT_EQ(providerLookups("libvn_modules_cp312_8_5_4.so"), 1);
  ASSERT_EQ(substrate().catalogCache.count(setId), 1u);
  EXPECT_EQ(substrate().catalogCache.at(setId), set);

  bool logged = false;
  // Other lines may be captured as well; one with the exact tag, priority and text is enough.
  for (const auto &line : ov_platform::CapturedLogs()) {
    logged |= line.tag == "OVRenPy" && line.priority == ANDROID_LOG_INFO &&
              line.text == "Loaded catalog module provider libvn_modules_cp312_8_5_4.so";
  }
  EXPECT_TRUE(logged);

  // Again: from the cache, the provider is not asked a second time.
  EXPECT_EQ(ov_renpy_bridge_testing_resolve_native_module_set(substrate(ownLookupKnowingNothing), setId), set);
  EXPECT_EQ(providerLookups("libvn_modules_cp312_8_5_4.so"), 1);
}

TEST(ResolveNativeModuleSet, AcceptedProvidersStayLoadedSideBySide) {
  const OVRenPyNativeModuleSetV1 *first =
      ov_renpy_bridge_testing_resolve_native_module_set(substrate(ownLookupKnowingNothing), "renpy-8.5.4-cp312-android");
  // ownLookup is back in place here, but it knows only the 8.5.4 identifier, so 9.0.1 goes on to
  // its provider too. Accepting it must not unload or replace the first set, whose pointer a
  // caller may still hold.
  const OVRenPyNativeModuleSetV1 *second =
      ov_renpy_bridge_testing_resolve_native_module_set(substrate(), "renpy-9.0.1-cp312-android");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(providerIsLoaded("libvn_modules_cp312_8_5_4.so"));
  EXPECT_TRUE(providerIsLoaded("libvn_modules_cp312_9_0_1.so"));
  // The count of two holds only if the shared cache was empty when the test began.
  EXPECT_EQ(substrate().catalogCache.size(), 2u);
}

// Providers whose answer is refused: each is unloaded and nothing is cached.
struct RefusedCase {
  const char *name;
  const char *setId;
  const char *fileName;
};
void PrintTo(const RefusedCase &row, std::ostream *out) { *out << row.name; }

class RefusedProvider : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedProvider, IsUnloadedAndNotCached) {
  const RefusedCase &row = GetParam();
  EXPECT_EQ(ov_renpy_bridge_testing_resolve_native_module_set(substrate(ownLookupKnowingNothing), row.setId), nullptr);
  // This holds only while nothing else keeps a reference, which is why the test that holds one is
  // separate.
  EXPECT_FALSE(providerIsLoaded(row.fileName));
  EXPECT_TRUE(substrate().catalogCache.empty());
}

TEST_P(RefusedProvider, IsLoadedAndAskedAgainOnTheNextRequest) {
  const RefusedCase &row = GetParam();
  // The test's own reference keeps the library (and its counter) alive across the resolver's
  // loads and unloads.
  void *held = dlopen(providerPath(row.fileName).c_str(), RTLD_NOW);
  ASSERT_NE(held, nullptr) << dlerror();
  // The count is taken as a difference because the library's counter need not start at zero.
  const int before = providerLookups(row.fileName);
  EXPECT_EQ(ov_renpy_bridge_testing_resolve_native_module_set(substrate(ownLookupKnowingNothing), row.setId), nullptr);
  // ownLookup does not know these identifiers either, so this second request reaches the provider
  // again.
  EXPECT_EQ(ov_renpy_bridge_testing_resolve_native_module_set(substrate(), row.setId), nullptr);
  // A provider without the entry point cannot be asked, so its lookups say nothing. For the others
  // a refusal is not remembered, and each of the two requests asks once: a counter at 0 goes to 2.
  if (before >= 0 && std::string(row.name) != "NoEntryPoint") {
    EXPECT_EQ(providerLookups(row.fileName), before + 2);
  }
  dlclose(held);
}

// The digest and keyed count rows break what the descriptor validator checks. Release and set
// identifier are outside that validator, so their rows hold the resolver to comparing both itself.
// NullAnswer and NoEntryPoint give no descriptor at all.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedProvider,
    testing::Values(RefusedCase{"ReleaseMismatch", "renpy-9.0.2-cp312-android", "libvn_modules_cp312_9_0_2.so"},
                    RefusedCase{"UpperCaseDigest", "renpy-9.0.3-cp312-android", "libvn_modules_cp312_9_0_3.so"},
                    RefusedCase{"NullAnswer", "renpy-9.0.4-cp312-android", "libvn_modules_cp312_9_0_4.so"},
                    RefusedCase{"NoEntryPoint", "renpy-9.0.5-cp312-android", "libvn_modules_cp312_9_0_5.so"},
                    RefusedCase{"SetIdMismatch", "renpy-9.0.6-cp312-android", "libvn_modules_cp312_9_0_6.so"},
                    RefusedCase{"KeyedMoreThanModules", "renpy-9.0.7-cp312-android",
                                "libvn_modules_cp312_9_0_7.so"}));

// The identifier is well formed, so it passes the form check and fails only because no such file
// can be loaded. The result is a plain null, with no cache entry.
TEST(ResolveNativeModuleSet, AMissingProviderIsNull) {
  EXPECT_EQ(ov_renpy_bridge_testing_resolve_native_module_set(substrate(ownLookupKnowingNothing),
                                                              "renpy-9.9.9-cp312-android"),
            nullptr);
  EXPECT_TRUE(substrate().catalogCache.empty());
}

// Identifiers outside the catalog form never reach the loader, even where a file of the name
// they would compose exists (and would answer them).
struct MalformedCase {
  const char *name;
  const char *setId;
  const char *fileName;
};
void PrintTo(const MalformedCase &row, std::ostream *out) { *out << row.name; }

class MalformedIdentifier : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedIdentifier, IsNullWithoutLoading) {
  const MalformedCase &row = GetParam();
  EXPECT_EQ(ov_renpy_bridge_testing_resolve_native_module_set(substrate(ownLookupKnowingNothing), row.setId), nullptr);
  // A null result alone could also come from a provider that was loaded and then refused, so the
  // loader's state is checked too.
  EXPECT_FALSE(providerIsLoaded(row.fileName));
}

// OtherAbi names a provider that a cp39 substrate does load and accept. Under cp312 the
// identifier's ABI does not match, so the file must stay untouched.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedIdentifier,
    testing::Values(MalformedCase{"LeadingDot", "renpy-.8.5-cp312-android", "libvn_modules_cp312__8_5.so"},
                    MalformedCase{"TrailingDot", "renpy-8.5.-cp312-android", "libvn_modules_cp312_8_5_.so"},
                    MalformedCase{"DoubleDot", "renpy-8..5-cp312-android", "libvn_modules_cp312_8__5.so"},
                    MalformedCase{"Letter", "renpy-8.5a-cp312-android", "libvn_modules_cp312_8_5a.so"},
                    MalformedCase{"EmptyRelease", "renpy--cp312-android", "libvn_modules_cp312_.so"},
                    MalformedCase{"OtherAbi", "renpy-8.5.4-cp39-android", "libvn_modules_cp39_8_5_4.so"}));

TEST(ResolveNativeModuleSet, ACp39SubstrateLoadsTheCp39Provider) {
  // A cp39 substrate asks for the cp39 provider; a cp312 one never composes that name.
  const OVRenPyNativeModuleSetV1 *set = ov_renpy_bridge_testing_resolve_native_module_set(
      substrate(ownLookupKnowingNothing, "cp39"), "renpy-8.5.4-cp39-android");
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(set->abi, "cp39");
  EXPECT_TRUE(providerIsLoaded("libvn_modules_cp39_8_5_4.so"));
}

}  // namespace

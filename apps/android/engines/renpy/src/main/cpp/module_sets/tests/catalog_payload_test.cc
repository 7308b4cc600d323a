// NativeRenPy.supportsCatalogPayload through a real JVM: every row runs in a fresh process, loads
// its substrate and asks once.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/bridge_test_support.h"
#include "testing/native_renpy_calls.h"
#include "testing/substrate_testing.h"

namespace {

using bridge_test::JavaText;
using bridge_test::natives::JavaTexts;

// The defaults form a call that is answered true, as the row EverythingMatches shows by changing
// nothing. A row therefore alters only what it is about, and a false answer comes from that
// change. Setting a text, a list or a list element to std::nullopt stands for a Java null.
struct PayloadCall {
  JavaText abi = std::string("cp312");
  JavaText setId = std::string("renpy-9.0.1-cp312-android");
  JavaText release = std::string("9.0.1");
  JavaTexts modules = std::vector<JavaText>{std::string("renpy.fixture_audio"), std::string("renpy.fixture_display")};
  JavaTexts requirements = std::vector<JavaText>{std::string("media-backend-sdl2")};
  // The cp312 identifier of a release, served by the fixture provider of that release.
  void forRelease(const std::string &v) {
    // Both fields move together, so a row that uses this cannot fail merely because release and
    // identifier disagree. "9.0.3" gives the identifier "renpy-9.0.3-cp312-android" and the
    // release "9.0.3".
    setId = "renpy-" + v + "-cp312-android";
    release = v;
  }
};

// The native's answer; fails the test when it left an exception pending.
bool callSupportsCatalogPayload(const PayloadCall &call) {
  bridge_test::loadBridge();
  return bridge_test::natives::supportsCatalogPayload(call.abi, call.setId, call.release, call.modules,
                                                      call.requirements);
}

// The change is a plain function pointer, so a row's lambda cannot capture; it may use only
// literals and names of this file.
struct PayloadCase {
  const char *name;
  void (*change)(PayloadCall &call);
  bool expected;
};
// GoogleTest finds this overload by argument type and prints the row's name instead of the
// struct's raw bytes.
void PrintTo(const PayloadCase &row, std::ostream *out) { *out << row.name; }

class SupportsCatalogPayload : public testing::TestWithParam<PayloadCase> {
 protected:
  // The directory has to be set before the call, since the call is what loads the substrate from
  // it.
  void SetUp() override { ov_renpy_bridge_testing_set_substrate_directory(OV_FIXTURE_SUBSTRATE_DIRECTORY); }
};

TEST_P(SupportsCatalogPayload, Answers) {
  PayloadCall call;
  GetParam().change(call);
  EXPECT_EQ(callSupportsCatalogPayload(call), GetParam().expected);
}

// The row's body comes last and is variadic because the preprocessor does not treat braces as
// grouping: a list such as {a, b} is split at its comma, and __VA_ARGS__ joins the pieces again.
// The cast to void keeps a row with an empty body from warning about an unused parameter.
#define ROW(name, expected, ...) \
  PayloadCase { name, [](PayloadCall &call) { (void)call; __VA_ARGS__; }, expected }

// Row lambdas can read these strings without capturing them, as they have static storage, and they
// run only once the tests do, after both strings are built.
const std::string k257Bytes(257, 'm');
const std::string k33Bytes(33, 'c');

// The true rows show that a list may repeat a module and may name just some of the set's modules.
// An empty list is answered false, not taken as trivially satisfied. OtherRelease keeps the
// identifier of 9.0.1 and changes only the release, so the two must agree. RefusedProvider asks
// for 9.0.3, the provider that the resolver tests list for its upper-case digest.
INSTANTIATE_TEST_SUITE_P(
    Table, SupportsCatalogPayload,
    testing::Values(
        ROW("EverythingMatches", true, {}),
        ROW("SomeModulesWithDuplicates", true,
            { call.modules = std::vector<JavaText>{std::string("renpy.fixture_audio"), std::string("renpy.fixture_audio")}; }),
        ROW("EveryRequirement", true,
            { call.requirements = std::vector<JavaText>{std::string("live2d-cubism-5"), std::string("media-backend-sdl2")}; }),
        ROW("EmptyModules", false, { call.modules = std::vector<JavaText>{}; }),
        ROW("EmptyRequirements", false, { call.requirements = std::vector<JavaText>{}; }),
        ROW("UnknownModule", false,
            { call.modules = std::vector<JavaText>{std::string("renpy.fixture_audio"), std::string("renpy.other")}; }),
        ROW("UnknownRequirement", false, { call.requirements = std::vector<JavaText>{std::string("media-backend-sdl3")}; }),
        ROW("ModuleNameOf257Bytes", false, { call.modules = std::vector<JavaText>{k257Bytes}; }),
        ROW("NullModuleElement", false, { call.modules = std::vector<JavaText>{std::nullopt}; }),
        ROW("NullModules", false, { call.modules = std::nullopt; }),
        ROW("NullRequirements", false, { call.requirements = std::nullopt; }),
        ROW("NullAbi", false, { call.abi = std::nullopt; }),
        ROW("AbiOf33Bytes", false, { call.abi = k33Bytes; }),
        ROW("UnknownAbi", false, { call.abi = std::string("cp310"); }),
        ROW("NullSetId", false, { call.setId = std::nullopt; }),
        ROW("NullRelease", false, { call.release = std::nullopt; }),
        ROW("OtherRelease", false, { call.release = std::string("9.0.1.1"); }),
        ROW("NoProvider", false, { call.setId = std::string("renpy-9.9.9-cp312-android"); }),
        ROW("RefusedProvider", false, { call.forRelease("9.0.3"); }),
        // Counts past the tables: answered false without reading past them, and never true for a
        // set that the substrate's bind refuses.
        ROW("RequirementCountTwoTo40", false, { call.forRelease("9.0.9"); }),
        ROW("ModuleAndKeyedCountTwoTo40", false, { call.forRelease("9.0.10"); }),
        ROW("FiveThousandModules", false, { call.forRelease("9.0.11"); }),
        ROW("RequirementsTheBindRefuses", false, { call.forRelease("9.0.12"); }),
        ROW("ProviderWithoutRequirements", false, { call.forRelease("9.0.8"); })));

// Asking is not free of side effects: the query loads the substrate of the ABI it is given, and
// the process then stays with that ABI. The test needs a process in which no substrate has been
// loaded yet.
TEST(SupportsCatalogPayloadBinding, Cp39InAFreshProcessBindsTheProcessToCp39) {
  ov_renpy_bridge_testing_set_substrate_directory(OV_FIXTURE_SUBSTRATE_DIRECTORY);
  PayloadCall call;
  call.abi = std::string("cp39");
  call.setId = std::string("renpy-8.5.4-cp39-android");
  call.release = std::string("8.5.4");
  EXPECT_TRUE(callSupportsCatalogPayload(call));

  std::string error;
  // The refusal is a null result plus a text naming both ABIs, first the bound one and then the
  // one asked for.
  EXPECT_EQ(ov_renpy_bridge_testing_load_substrate("cp312", error), nullptr);
  EXPECT_EQ(error, "Ren'Py process already bound to substrate cp39; cannot switch to cp312 in the same process.");
}

// The first call is answered false for its empty module list, yet the process ends up on cp312 all
// the same. The cp39 call that follows is therefore false, although cp39 with this identifier and
// release is answered true in a process of its own.
TEST(SupportsCatalogPayloadBinding, AFailedAnswerStillLeavesTheSubstrateLoaded) {
  ov_renpy_bridge_testing_set_substrate_directory(OV_FIXTURE_SUBSTRATE_DIRECTORY);
  PayloadCall call;
  call.modules = std::vector<JavaText>{};
  EXPECT_FALSE(callSupportsCatalogPayload(call));
  std::string error;
  EXPECT_NE(ov_renpy_bridge_testing_load_substrate("cp312", error), nullptr) << error;
  call.abi = std::string("cp39");
  call.setId = std::string("renpy-8.5.4-cp39-android");
  call.release = std::string("8.5.4");
  // The list is filled again so that the last false cannot come from the empty modules of the
  // first call.
  call.modules = std::vector<JavaText>{std::string("renpy.fixture_audio")};
  EXPECT_FALSE(callSupportsCatalogPayload(call));
}

#ifdef OV_REAL_SUBSTRATE_DIRECTORY
// The substrate's own set serves a payload as well, with its own module names and tokens.
TEST(SupportsCatalogPayloadOwnSet, TheRealCp312SetAnswersForItsModules) {
  // The default modules and requirement belong to the fixture providers, so both lists are
  // replaced along with the identifier and release.
  ov_renpy_bridge_testing_set_substrate_directory(OV_REAL_SUBSTRATE_DIRECTORY);
  PayloadCall call;
  call.setId = std::string("renpy-8.5.4.26111201-cp312-android");
  call.release = std::string("8.5.4.26111201");
  call.modules = std::vector<JavaText>{std::string("_renpy"), std::string("renpy.astsupport")};
  call.requirements = std::vector<JavaText>{std::string("assimp-gltf"), std::string("media-backend-sdl2")};
  EXPECT_TRUE(callSupportsCatalogPayload(call));
}

// The two identifiers differ only in the last part of the release, 26081701 against 26111201. The
// release passed in must be the one that the requested identifier carries; that of the other
// identifier is answered false.
TEST(SupportsCatalogPayloadOwnSet, AnAliasAnswersItsOwnRelease) {
  ov_renpy_bridge_testing_set_substrate_directory(OV_REAL_SUBSTRATE_DIRECTORY);
  PayloadCall call;
  call.setId = std::string("renpy-8.5.4.26081701-cp312-android");
  call.release = std::string("8.5.4.26111201");
  call.modules = std::vector<JavaText>{std::string("_renpy")};
  EXPECT_FALSE(callSupportsCatalogPayload(call));
  // Only the release changes between the two calls, so it alone turns the answer from false to
  // true.
  call.release = std::string("8.5.4.26081701");
  EXPECT_TRUE(callSupportsCatalogPayload(call));
}

// The SDL 3 catalog through its release's provider, as the product ships them.
TEST(SupportsCatalogPayloadSdl3Catalog, TheProviderServesTheCatalogsModulesAndTokens) {
  // Tokens are looked up in the set that was asked for: "media-backend-sdl3" is true here but
  // false for the fixture set of 9.0.1. Neither list is in sorted order, so a caller need not sort
  // its modules or requirements.
  ov_renpy_bridge_testing_set_substrate_directory(OV_REAL_SUBSTRATE_DIRECTORY);
  PayloadCall call;
  call.setId = std::string("renpy-8.6.0.26121501-cp312-android");
  call.release = std::string("8.6.0.26121501");
  call.modules = std::vector<JavaText>{std::string("renpy.ecsign"), std::string("renpy.tfd"), std::string("_renpy")};
  call.requirements = std::vector<JavaText>{std::string("media-backend-sdl3"), std::string("live2d-cubism-5")};
  EXPECT_TRUE(callSupportsCatalogPayload(call));
}
#endif

}  // namespace

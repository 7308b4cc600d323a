// What prepare accepts, what it refuses with which exception, and what the published Session
// carries.
#include <gtest/gtest.h>

#include <ov_platform/log_capture.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/bridge_test_support.h"
#include "testing/bridge_testing.h"

namespace {

using bridge_test::JavaText;
using bridge_test::PrepareCall;

// The expected texts join the Java class name and the message, the form in which callPrepare
// reports an exception.
constexpr const char kCountText[] =
    "java.lang.IllegalArgumentException: Ren'Py requires 10 isolated absolute root paths.";
constexpr const char kRootText[] =
    "java.lang.IllegalArgumentException: All Ren'Py roots must be absolute POSIX paths.";
constexpr const char kSettingsText[] =
    "java.lang.IllegalArgumentException: Ren'Py session identifier and features must be valid text.";

// Supplies a loaded bridge and a call that prepare accepts, so each test changes just the argument
// it is about.
class PrepareValidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    // Just a path: prepare checks the roots as text and does not need them to exist. If the log
    // root cannot be opened, the process output simply stays where it was.
    base_ = dir_.path() + "/absent";
  }

  PrepareCall validCall() const {
    PrepareCall call;
    call.roots = bridge_test::rootsBelow(base_);
    return call;
  }

  bridge_test::TempDir dir_;
  std::string base_;
};

// One way to spoil a valid list of roots, with the exception it must cause.
struct RootsCase {
  const char *name;
  // Edits ten valid roots; a size other than 10 tests the count.
  void (*edit)(std::vector<JavaText> &roots);
  const char *expected;
};
// GoogleTest uses this to print the parameter in its reports; otherwise it would dump the bytes of
// the struct.
void PrintTo(const RootsCase &c, std::ostream *os) { *os << c.name; }

// The first three rows fail on the count, before any root is read; the others have ten roots with
// one bad entry. RootWithNul passes its length of 11 explicitly, because a plain literal would end
// at the NUL and give the valid path "/renpy".
const RootsCase kRootsCases[] = {
    {"NineRoots", [](std::vector<JavaText> &r) { r.pop_back(); }, kCountText},
    {"ElevenRoots", [](std::vector<JavaText> &r) { r.push_back(std::string("/extra")); }, kCountText},
    {"NoRoots", [](std::vector<JavaText> &r) { r.clear(); }, kCountText},
    {"FifthRelative", [](std::vector<JavaText> &r) { r[4] = std::string("cache/relative"); }, kRootText},
    {"NullRoot", [](std::vector<JavaText> &r) { r[0] = std::nullopt; }, kRootText},
    {"EmptyRoot", [](std::vector<JavaText> &r) { r[9] = std::string(); }, kRootText},
    {"RootWithNul", [](std::vector<JavaText> &r) { r[2] = std::string("/renpy\0root", 11); }, kRootText},
    {"RootOf4097Bytes", [](std::vector<JavaText> &r) { r[3] = "/" + std::string(4096, 'a'); }, kRootText},
    {"RootOf4097BytesInTwoByteChars",
     [](std::vector<JavaText> &r) {
       // Starts at one byte and adds two a turn, so 2048 turns give 1 + 4096 = 4097 bytes. With
       // 2049 units the string passes the early length check, and only the byte count after
       // encoding refuses it.
       std::string root = "/";
       while (root.size() < 4097) root += "\xC3\xA9";  // 2049 UTF-16 units, 4097 bytes
       r[1] = root;
     },
     kRootText},
};

class PrepareRootsTest : public PrepareValidationTest, public ::testing::WithParamInterface<RootsCase> {};

TEST_P(PrepareRootsTest, RefusesWithItsExceptionAndPublishesNothing) {
  PrepareCall call = validCall();
  // Edits the list inside the optional, which validCall has filled.
  GetParam().edit(*call.roots);
  EXPECT_EQ(bridge_test::callPrepare(call), GetParam().expected);
  // A refused prepare returns before it reaches the slots.
  EXPECT_EQ(ov_renpy_bridge_testing_current_session(), nullptr);
}

// The case name becomes part of the test name, so it must be unique in its table and use only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Roots, PrepareRootsTest, ::testing::ValuesIn(kRootsCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A null array is reported like a wrong count; the null test comes first because the array's
// length cannot be asked for.
TEST_F(PrepareValidationTest, NullRootsArrayIsRefused) {
  PrepareCall call = validCall();
  call.roots = std::nullopt;
  EXPECT_EQ(bridge_test::callPrepare(call), kCountText);
  EXPECT_EQ(ov_renpy_bridge_testing_current_session(), nullptr);
}

// One slash and 4095 letters make exactly 4096 bytes, which shows that the limit is inclusive.
TEST_F(PrepareValidationTest, RootsAtTheByteLimitAreAccepted) {
  PrepareCall call = validCall();
  (*call.roots)[3] = "/" + std::string(4095, 'a');
  ASSERT_EQ(bridge_test::callPrepare(call), "");
  EXPECT_EQ(ov_renpy_bridge_testing_current_session()->roots[3].size(), 4096u);
}

// A pair of texts for the set identifier and the features; when accepted is false, at least one of
// them must make prepare throw.
struct SettingsCase {
  const char *name;
  JavaText setId;
  JavaText features;
  bool accepted;
};
void PrintTo(const SettingsCase &c, std::ostream *os) { *os << c.name; }

// The limits are 256 bytes for the set identifier and 1024 for the features, tested at the limit
// and one byte above. Empty features are allowed, an empty set identifier is not. Null is refused
// for both.
const SettingsCase kSettingsCases[] = {
    {"NullSetId", std::nullopt, std::string(), false},
    {"EmptySetId", std::string(), std::string(), false},
    {"SetIdOf257Bytes", std::string(257, 's'), std::string(), false},
    {"SetIdOf129TwoByteChars", [] {
       // 129 characters are under the limit of 256 as UTF-16 units, but encode to 258 bytes.
       std::string id;
       for (int i = 0; i < 129; ++i) id += "\xC3\xA9";
       return id;
     }(), std::string(), false},
    {"SetIdWithNul", std::string("renpy\0cp39", 10), std::string(), false},
    {"NullFeatures", std::string("renpy-cp312"), std::nullopt, false},
    {"FeaturesOf1025Bytes", std::string("renpy-cp312"), std::string(1025, 'f'), false},
    {"SetIdOf256Bytes", std::string(256, 's'), std::string(), true},
    {"FeaturesOf1024Bytes", std::string("renpy-cp312"), std::string(1024, 'f'), true},
    {"EmptyFeatures", std::string("renpy-cp312"), std::string(), true},
};

class PrepareSettingsTest : public PrepareValidationTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(PrepareSettingsTest, AcceptsOnlyReadableText) {
  PrepareCall call = validCall();
  call.setId = GetParam().setId;
  call.features = GetParam().features;
  // Kept in a variable because both branches check it: empty on success, the exception text
  // otherwise.
  const std::string thrown = bridge_test::callPrepare(call);
  if (GetParam().accepted) {
    EXPECT_EQ(thrown, "");
    // Stops the test here on null, since the next lines dereference the Session.
    ASSERT_NE(ov_renpy_bridge_testing_current_session(), nullptr);
    EXPECT_EQ(ov_renpy_bridge_testing_current_session()->setId, *GetParam().setId);
    EXPECT_EQ(ov_renpy_bridge_testing_current_session()->features, *GetParam().features);
  } else {
    // Both arguments share one message, so the text does not tell which of them was refused.
    EXPECT_EQ(thrown, kSettingsText);
    EXPECT_EQ(ov_renpy_bridge_testing_current_session(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, PrepareSettingsTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An ABI argument and a set identifier, with the ABI that the Session must end up with.
struct AbiCase {
  const char *name;
  // Rows with false leave abi null, as the plain prepare native has no such argument.
  bool withSubstrate;
  JavaText abi;
  const char *setId;
  const char *expected;
};
void PrintTo(const AbiCase &c, std::ostream *os) { *os << c.name; }

// In the rows with a known tag, setId names a different ABI, which proves that the argument wins.
// The match is exact and case-sensitive, so "CP312" is ignored and cp39 comes from setId. The
// overlong tag has 33 bytes against a limit of 32. With no tag at all the result is cp312.
const AbiCase kAbiCases[] = {
    {"GivenCp39BeatsCp312InSet", true, std::string("cp39"), "renpy-8.5.4-cp312-android", "cp39"},
    {"GivenCp27", true, std::string("cp27"), "renpy-8.3.7-cp39-android", "cp27"},
    {"GivenCp312", true, std::string("cp312"), "renpy-7.8.7-cp27-android", "cp312"},
    {"UnknownCp310DerivesCp27", true, std::string("cp310"), "renpy-7.8.7.25031702-cp27-android", "cp27"},
    {"UpperCaseTagDerives", true, std::string("CP312"), "renpy-8.3.7-cp39-android", "cp39"},
    {"EmptyAbiDerives", true, std::string(), "renpy-8.3.7-cp39-android", "cp39"},
    {"NullAbiDerives", true, std::nullopt, "renpy-7.8.7-cp27-android", "cp27"},
    {"OverlongAbiDerives", true, std::string(33, 'c'), "renpy-8.3.7-cp39-android", "cp39"},
    {"PrepareDerivesCp27", false, std::nullopt, "renpy-7.8.7-cp27-android", "cp27"},
    {"PrepareDerivesCp39", false, std::nullopt, "renpy-8.3.7-cp39-android", "cp39"},
    {"Cp27WinsOverCp39", false, std::nullopt, "set-cp39-cp27", "cp27"},
    {"NoTagGivesCp312", false, std::nullopt, "renpy-8.5.4-android", "cp312"},
};

class PrepareAbiTest : public PrepareValidationTest, public ::testing::WithParamInterface<AbiCase> {};

TEST_P(PrepareAbiTest, TakesAKnownTagElseDerivesFromTheSetId) {
  PrepareCall call = validCall();
  call.withSubstrate = GetParam().withSubstrate;
  call.abi = GetParam().abi;
  call.setId = std::string(GetParam().setId);
  // Even an unusable ABI argument must not make prepare throw.
  ASSERT_EQ(bridge_test::callPrepare(call), "");
  EXPECT_EQ(ov_renpy_bridge_testing_current_session()->abi, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Abi, PrepareAbiTest, ::testing::ValuesIn(kAbiCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PrepareValidationTest, PublishedSessionCarriesTheSettingsAndStartsFresh) {
  PrepareCall call = validCall();
  // All bits set: the conversion from jint to uint32_t must keep the pattern, giving 0xFFFFFFFF.
  call.configFlags = -1;
  call.platformBits = 5;
  call.features = std::string("live2d,steam");
  call.variant = std::string("phone touch");
  // Drops earlier lines, so that a match below comes from this prepare.
  ov_platform_log_clear();
  ASSERT_EQ(bridge_test::callPrepare(call), "");

  auto session = ov_renpy_bridge_testing_current_session();
  ASSERT_NE(session, nullptr);
  // Compares index by index, since the roots are told apart only by their position.
  for (size_t i = 0; i < call.roots->size(); ++i) EXPECT_EQ(session->roots[i], *(*call.roots)[i]);
  EXPECT_EQ(session->setId, "renpy-8.5.4.26081701-cp312-android");
  EXPECT_EQ(session->features, "live2d,steam");
  EXPECT_EQ(session->variant, "phone touch");
  EXPECT_EQ(session->configFlags, 0xFFFFFFFFu);
  EXPECT_EQ(session->platformBits, 5u);
  EXPECT_FALSE(session->started.load());
  EXPECT_FALSE(session->completed.load());
  // The value of OV_RENPY_STATE_CREATED, in which a new Session starts.
  EXPECT_EQ(session->state, 1);
  EXPECT_EQ(session->volume.load(), 1.0f);
  EXPECT_EQ(session->runtime, nullptr);

  // The log names three of the ten roots: game, engine and substrate, at indices 0, 2 and 7.
  const std::string expectedLine = "NativeRenPy.prepare complete: abi=cp312 set=renpy-8.5.4.26081701-cp312-android game=" +
                                   base_ + "/game engine=" + base_ + "/renpy substrate=" + base_ + "/substrate";
  bool logged = false;
  for (const auto &line : ov_platform::CapturedLogs()) {
    // Priority 4 is ANDROID_LOG_INFO. Other lines may be logged as well, so one exact match is
    // enough.
    if (line.tag == "OVRenPy" && line.priority == 4 && line.text == expectedLine) logged = true;
  }
  EXPECT_TRUE(logged) << expectedLine;
}

struct VariantCase {
  const char *name;
  JavaText variant;
  // Null means that the variant must arrive unchanged; otherwise this is the exact text expected.
  const char *expected;
};
void PrintTo(const VariantCase &c, std::ostream *os) { *os << c.name; }

// The limit is 255 bytes. A longer variant is dropped whole, not cut to fit, and one with a NUL
// does not keep the part before it.
const VariantCase kVariantCases[] = {
    {"Null", std::nullopt, ""},
    {"Of255Bytes", std::string(255, 'v'), nullptr},
    {"Of256BytesIsDropped", std::string(256, 'v'), ""},
    {"WithNulIsDropped", std::string("phone\0pc", 8), ""},
};

class PrepareVariantTest : public PrepareValidationTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(PrepareVariantTest, UnreadableVariantIsDroppedButTheSessionIsPrepared) {
  PrepareCall call = validCall();
  call.variant = GetParam().variant;
  // Unlike a bad set identifier or bad features, a bad variant raises no exception.
  ASSERT_EQ(bridge_test::callPrepare(call), "");
  auto session = ov_renpy_bridge_testing_current_session();
  ASSERT_NE(session, nullptr);
  // The variant is dereferenced only when expected is null, so the Null row never reads an empty
  // optional.
  EXPECT_EQ(session->variant, GetParam().expected ? std::string(GetParam().expected) : *GetParam().variant);
}

INSTANTIATE_TEST_SUITE_P(Variant, PrepareVariantTest, ::testing::ValuesIn(kVariantCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

// The words the main job reports a session in (com.nurv.orvale.tools.SessionReport), called
// through JNI as PlayGame calls them.
#include <gtest/gtest.h>

#include <cstdarg>
#include <ostream>
#include <string>

#include "ov_jvm/jvm_harness.h"

namespace {

using ov::jvm::LocalRef;

// Calls the static text methods of a Java class over JNI and compares the sentences they return.
// Each test goes through callText, which gets the environment from checkedEnv, forwards its
// variadic arguments to Java and copies the result into a std::string. Two tables cover names for
// numeric values and start-up steps; a separate test covers how an error text is cut to a
// headline.
constexpr char kReport[] = "com/nurv/orvale/tools/SessionReport";

JNIEnv *checkedEnv() {
  ov::jvm::JvmOptions options;
  options.checkJni = true;
  return ov::jvm::start(options);
}

// Arguments after signature are not converted, so their C++ types must match it exactly: a J needs
// a jlong, and a plain int would be read wrongly.
std::string callText(const char *method, const char *signature, ...) {
  JNIEnv *env = checkedEnv();
  LocalRef<jclass> type(env, ov::jvm::findClass(env, kReport));
  jmethodID id = env->GetStaticMethodID(type, method, signature);
  ov::jvm::throwIfException(env, method);
  va_list args;
  va_start(args, signature);
  LocalRef<jstring> text(env, static_cast<jstring>(env->CallStaticObjectMethodV(type, id, args)));
  // Comes before throwIfException, which may leave the function by throwing.
  va_end(args);
  ov::jvm::throwIfException(env, method);
  return ov::jvm::utf8(env, text);
}

struct NameCase {
  const char *name;
  const char *method;
  jlong value;
  const char *expected;
};
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

// Interaction values are bit sets, listed from the lowest bit up: 1 | 4 | 16 gives "flag-1
// main-menu main-menu-frame", where bits without a name appear by value. An unknown state includes
// its number, an unknown status does not.
const NameCase kNameCases[] = {
    {"StateRunning", "stateName", 3, "running"},
    {"StateFailed", "stateName", 5, "failed"},
    {"StateNone", "stateName", 0, "none"},
    {"StateBeyondTheLast", "stateName", 7, "unknown state 7"},
    {"StatusWrongState", "statusName", 4, "wrong state, busy or not owned"},
    {"StatusOffTheMainThread", "statusName", 7, "called off the engine's main thread"},
    {"StatusNegative", "statusName", -1, "unknown status"},
    {"NoInteraction", "interactionNames", 0, "none"},
    {"MainMenuShown", "interactionNames", 1 | 4 | 16, "flag-1 main-menu main-menu-frame"},
    {"OtherBitsByValue", "interactionNames", 2 | 64, "flag-2 flag-64"},
};

class SessionReportNames : public testing::TestWithParam<NameCase> {};

TEST_P(SessionReportNames, NameTheValue) {
  const NameCase &c = GetParam();
  EXPECT_EQ(callText(c.method, "(J)Ljava/lang/String;", c.value), c.expected);
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Values, SessionReportNames, testing::ValuesIn(kNameCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct StepCase {
  const char *name;
  jlong stage, done, total, flags;
  const char *expected;
};
void PrintTo(const StepCase &c, std::ostream *os) { *os << c.name; }

// In flags, 4 yields "begun", 8 "done" and 16 "first frame"; with none of them set only the
// progress is shown. Units appear for a total of 10 but not for a total of 1.
const StepCase kStepCases[] = {
    {"Begun", 4, 0, 1, 4, "step 4 of 13 begun"},
    {"DoneWithUnits", 7, 10, 10, 8, "step 7 of 13 done (10 of 10)"},
    {"UnitsOnTheWay", 7, 3, 10, 0, "step 7 of 13 (3 of 10)"},
    {"FirstFrame", 13, 1, 1, 8 | 16, "step 13 of 13 done, first frame"},
};

class SessionReportSteps : public testing::TestWithParam<StepCase> {};

TEST_P(SessionReportSteps, CountTheStartUp) {
  const StepCase &c = GetParam();
  // The fields are declared jlong, so they pass through the variadic call as the four J arguments.
  EXPECT_EQ(callText("startupStep", "(JJJJ)Ljava/lang/String;", c.stage, c.done, c.total, c.flags), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, SessionReportSteps, testing::ValuesIn(kStepCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SessionReport, TheHeadlineIsTheFirstLineThatSaysSomethingCut) {
  JNIEnv *env = checkedEnv();
  const auto headline = [env](const std::string &error) {
    LocalRef<jstring> text(env, ov::jvm::newString(env, error));
    // get() passes the raw reference; a variadic call would not convert the LocalRef wrapper to
    // it.
    return callText("headline", "(Ljava/lang/String;)Ljava/lang/String;", text.get());
  };
  // The empty line and the line of blanks are skipped, and the text after the chosen line is
  // dropped.
  EXPECT_EQ(headline("\n  \nfirst words\nsecond"), "first words");
  const std::string longest(300, 'x');
  // The limit is 200 characters including the dots: 300 become 197 plus 3, while exactly 200 stay
  // whole.
  EXPECT_EQ(headline(longest), std::string(197, 'x') + "...");
  EXPECT_EQ(headline(std::string(200, 'y')), std::string(200, 'y'));
}

}  // namespace

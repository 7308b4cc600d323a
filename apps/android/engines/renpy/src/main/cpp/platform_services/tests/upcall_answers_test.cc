// What each up-call answers for what Java does: throw, answer null, answer out of range.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "platform_services/platform_services.h"
#include "platform_services/platform_services_cache.h"
#include "platform_services_fixture.h"
#include "upcall_cases.h"

namespace services = ov::jvm::services;

namespace {

// Runs the shared case list with the Java side present but throwing, so the fallback is reached
// after the call and not instead of it.
class PlatformUpcallWhenJavaThrows : public PlatformUpcallTest,
                                     public ::testing::WithParamInterface<UpcallCase> {};

TEST_P(PlatformUpcallWhenJavaThrows, AnswersItsDefaultAfterReachingJava) {
  const UpcallCase &upcall = GetParam();
  // Has to follow SetUp, whose reset would discard the scripted exception.
  services::throwOn(upcall.javaMethod, "thrown by the test");
  EXPECT_EQ(upcall.call(), upcall.fallback);
  EXPECT_FALSE(env_->ExceptionCheck());
  const auto log = calls();
  ASSERT_EQ(log.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test. For "speak" the
  // log entry must begin with "speak(", whatever arguments follow; the bracket rules out a longer
  // method name.
  EXPECT_EQ(log[0].rfind(std::string(upcall.javaMethod) + "(", 0), 0u) << log[0];
}

INSTANTIATE_TEST_SUITE_P(EverySlot, PlatformUpcallWhenJavaThrows, ::testing::ValuesIn(everyUpcall()),
                         UpcallCaseName());

// Builds text whose byte count differs from its character count: 128 copies of a two-byte
// character give 256 bytes.
std::string repeated(const std::string &unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// Turns numeric results into text so that one table can hold them all. Default stream formatting
// drops trailing zeros, so 160.0 reads "160" and 420.5 reads "420.5".
template <typename Value>
std::string text(Value value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// One scripted Java answer, the up-call that receives it, and the result expected as text.
struct AnswerCase {
  const char *name;
  // Kept as a function because the table is built before any fixture has started the JVM; the test
  // runs it after SetUp.
  std::function<void()> script;
  std::function<std::string()> call;
  std::string expected;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case name instead of
// raw bytes.
std::ostream &operator<<(std::ostream &out, const AnswerCase &c) {
  return out << c.name;
}

// Captures the value by copy, since the returned function runs long after this call has ended.
std::function<void()> dpi(double value) {
  return [value] { services::answerDouble("displayDpi", value); };
}
std::string callDpi() {
  return text(ov_renpy_android_display_dpi());
}

std::function<void()> locale(const std::string &value) {
  return [value] { services::answerText("preferredLocale", value); };
}
std::string callLocale() {
  return ov_renpy_android_preferred_locale();
}

std::function<void()> videoError(const std::string &value) {
  return [value] { services::answerText("videoError", value); };
}
// The handle 3 is arbitrary but must not be negative, as negative handles are answered without
// calling Java.
std::string callVideoError() {
  return ov_renpy_android_video_error(3);
}
// Must stay above kAnswerCases: objects in one source file are initialized in order of definition,
// and the table copies this string.
const std::string kVideoFailed = "Android video playback failed";

std::function<void()> videoState(int32_t value) {
  return [value] { services::answerInt("videoState", value); };
}
std::string callVideoState() {
  return text(ov_renpy_android_video_state(3));
}

// The method name is captured as a pointer, so callers must pass a literal or other text that
// outlives the case.
std::function<void()> boolean(const char *method, bool value) {
  return [method, value] { services::answerBool(method, value); };
}

// The rows sit on both sides of each limit. A density is kept from 1 to 10000 inclusive, otherwise
// 160 is answered. A locale may have 256 bytes and a video error 8192. The locale limit counts
// UTF-8 bytes, not UTF-16 units: 129 two-byte characters are only 129 units but 258 bytes, so "en"
// is answered. The locale with an embedded zero is built with an explicit length of 5, as a plain
// literal would stop at "fr". A video state outside -1 to 1 becomes -1, whereas the device idiom
// is passed on unchecked.
const AnswerCase kAnswerCases[] = {
    {"DpiBelowOne", dpi(0.5), callDpi, "160"},
    {"DpiOne", dpi(1.0), callDpi, "1"},
    {"DpiTypical", dpi(420.5), callDpi, "420.5"},
    {"DpiTenThousand", dpi(10000.0), callDpi, "10000"},
    {"DpiAboveTenThousand", dpi(10000.5), callDpi, "160"},
    {"DpiNegative", dpi(-320.0), callDpi, "160"},
    {"DpiNaN", dpi(std::nan("")), callDpi, "160"},
    {"DpiInfinity", dpi(std::numeric_limits<double>::infinity()), callDpi, "160"},
    {"DpiMinusInfinity", dpi(-std::numeric_limits<double>::infinity()), callDpi, "160"},

    {"LocaleTag", locale("fr-FR"), callLocale, "fr-FR"},
    {"LocaleNull", [] { services::answerNull("preferredLocale"); }, callLocale, "en"},
    {"LocaleEmpty", locale(""), callLocale, "en"},
    {"Locale256Bytes", locale(std::string(256, 'a')), callLocale, std::string(256, 'a')},
    {"Locale257Bytes", locale(std::string(257, 'a')), callLocale, "en"},
    {"Locale256BytesOf128Units", locale(repeated("\xC3\xA9", 128)), callLocale, repeated("\xC3\xA9", 128)},
    {"Locale258BytesOf129Units", locale(repeated("\xC3\xA9", 129)), callLocale, "en"},
    {"LocaleOutsideTheBmp", locale("x-\xF0\x9F\x98\x80"), callLocale, "x-\xF0\x9F\x98\x80"},
    {"LocaleHoldingNul", locale(std::string("fr\0FR", 5)), callLocale, "en"},

    {"VideoErrorText", videoError("codec missing"), callVideoError, "codec missing"},
    {"VideoErrorNull", [] { services::answerNull("videoError"); }, callVideoError, kVideoFailed},
    {"VideoErrorEmpty", videoError(""), callVideoError, kVideoFailed},
    {"VideoError8192Bytes", videoError(std::string(8192, 'e')), callVideoError, std::string(8192, 'e')},
    {"VideoError8193Bytes", videoError(std::string(8193, 'e')), callVideoError, kVideoFailed},

    {"VideoStateFailed", videoState(-1), callVideoState, "-1"},
    {"VideoStateStopped", videoState(0), callVideoState, "0"},
    {"VideoStatePlaying", videoState(1), callVideoState, "1"},
    {"VideoStateTwo", videoState(2), callVideoState, "-1"},
    {"VideoStateMinusTwo", videoState(-2), callVideoState, "-1"},
    {"VideoStateMinimum", videoState(std::numeric_limits<int32_t>::min()), callVideoState, "-1"},

    {"DeviceIdiomPassesThrough", [] { services::answerInt("deviceIdiom", 7); },
     [] { return text(ov_renpy_android_device_idiom()); }, "7"},
    {"DeviceIdiomNegative", [] { services::answerInt("deviceIdiom", -3); },
     [] { return text(ov_renpy_android_device_idiom()); }, "-3"},

    {"OpenUrlRefused", boolean("openUrl", false),
     [] { return text(ov_renpy_android_open_url("https://a/")); }, "0"},
    {"OpenUrlOpened", boolean("openUrl", true), [] { return text(ov_renpy_android_open_url("https://a/")); },
     "1"},
    {"SpeakRefused", boolean("speak", false), [] { return text(ov_renpy_android_speak("hi", 2)); }, "0"},
    {"SpeakSpoken", boolean("speak", true), [] { return text(ov_renpy_android_speak("hi", 2)); }, "1"},
    {"TextInputRefused", boolean("setTextInput", false),
     [] { return text(ov_renpy_android_set_text_input(1)); }, "0"},
    {"TextInputShown", boolean("setTextInput", true), [] { return text(ov_renpy_android_set_text_input(1)); },
     "1"},
    {"NotFocused", boolean("activityFocused", false),
     [] { return text(ov_renpy_android_activity_focused()); }, "0"},
    {"Focused", boolean("activityFocused", true), [] { return text(ov_renpy_android_activity_focused()); },
     "1"},
    {"Paused", boolean("activityPaused", true), [] { return text(ov_renpy_android_activity_paused()); }, "1"},
    {"NotPaused", boolean("activityPaused", false), [] { return text(ov_renpy_android_activity_paused()); },
     "0"},
    {"Speaking", boolean("isSpeaking", true), [] { return text(ov_renpy_android_is_speaking()); }, "1"},
    {"NotSpeaking", boolean("isSpeaking", false), [] { return text(ov_renpy_android_is_speaking()); }, "0"},
    {"HapticRefused", boolean("haptic", false), [] { return text(ov_renpy_android_haptic(0.1)); }, "0"},
    {"HapticDone", boolean("haptic", true), [] { return text(ov_renpy_android_haptic(0.1)); }, "1"},
};

// Joins the JVM fixture with the table; SetUp from the fixture runs before each row.
class PlatformUpcallAnswer : public PlatformUpcallTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PlatformUpcallAnswer, IsTakenOrReplacedByTheDefault) {
  GetParam().script();
  EXPECT_EQ(GetParam().call(), GetParam().expected);
  // Exactly one call shows that a default came from judging Java's answer and not from skipping
  // the call.
  EXPECT_EQ(calls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(JavaAnswers, PlatformUpcallAnswer, ::testing::ValuesIn(kAnswerCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A failed call must not hand back the text of an earlier, successful one.
TEST_F(PlatformUpcallTest, StringResultsFallBackAfterAnEarlierSuccess) {
  services::answerText("preferredLocale", "fr-FR");
  services::answerText("videoError", "codec missing");
  // ASSERT rather than EXPECT: without a first success there would be no earlier text to leak, and
  // the rest would prove nothing.
  ASSERT_STREQ(ov_renpy_android_preferred_locale(), "fr-FR");
  ASSERT_STREQ(ov_renpy_android_video_error(3), "codec missing");

  // The two slots fail in different ways, one by an exception and one by a null answer, on the
  // same thread that holds the earlier texts.
  services::throwOn("preferredLocale", "gone");
  services::answerNull("videoError");
  EXPECT_STREQ(ov_renpy_android_preferred_locale(), "en");
  EXPECT_STREQ(ov_renpy_android_video_error(3), "Android video playback failed");
}

// Looks at the cache directly, because an up-call whose method was not found could hide behind its
// default answer.
TEST_F(PlatformUpcallTest, CacheFindsEveryMethodOfTheJavaSide) {
  using Cache = platform_services::PlatformServicesCache;
  // Filled by the fixture's SetUp through cachePlatformServices.
  const Cache &cache = platform_services::platformServicesCache();
  EXPECT_EQ(cache.vm, ov::jvm::vm());
  ASSERT_NE(cache.services, nullptr);
  ASSERT_NE(cache.parcelFileDescriptor, nullptr);
  const struct {
    const char *name;
    // A pointer to member lets one loop read each id from the cache. A method added to the cache
    // needs a row here to be covered.
    jmethodID Cache::*id;
  } ids[] = {
      {"showGameDialog", &Cache::showGameDialog},
      {"openUrl", &Cache::openUrl},
      {"speak", &Cache::speak},
      {"stopSpeech", &Cache::stopSpeech},
      {"preferredLocale", &Cache::preferredLocale},
      {"deviceIdiom", &Cache::deviceIdiom},
      {"displayDpi", &Cache::displayDpi},
      {"updateCursor", &Cache::updateCursor},
      {"setTextInput", &Cache::setTextInput},
      {"reportViewport", &Cache::reportViewport},
      {"activityFocused", &Cache::activityFocused},
      {"activityPaused", &Cache::activityPaused},
      {"isSpeaking", &Cache::isSpeaking},
      {"haptic", &Cache::haptic},
      {"firstFrame", &Cache::firstFrame},
      {"wakelock", &Cache::wakelock},
      {"videoCreate", &Cache::videoCreate},
      {"videoState", &Cache::videoState},
      {"videoError", &Cache::videoError},
      {"videoStop", &Cache::videoStop},
      {"fromFd", &Cache::fromFd},
      {"close", &Cache::close},
  };
  for (const auto &id : ids) {
    // The name is streamed so that a failure tells which lookup came back null.
    EXPECT_NE(cache.*id.id, nullptr) << id.name;
  }
}

}  // namespace

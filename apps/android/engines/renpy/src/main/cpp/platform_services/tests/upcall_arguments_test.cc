// How each up-call hands its arguments to Java, and which arguments it refuses without a call.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform_services/platform_services.h"
#include "platform_services_fixture.h"

namespace services = ov::jvm::services;

namespace {

struct ArgumentCase {
  const char *name;
  std::function<void()> call;
  std::string javaCall;  // as the stand-in logs it
};

// Lets GoogleTest print the case by name.
std::ostream &operator<<(std::ostream &out, const ArgumentCase &c) {
  return out << c.name;
}

// Integers used as flags become true for any non-zero value, hence 7, 2 and -1. The handle 1 << 40
// is 1099511627776, which would be logged as 0 if it were cut to 32 bits. Speech follows the given
// length: "hello world" with 5 is spoken as "hello". The expected text with an embedded zero is
// given its length, 12, because it would otherwise end after the letter a.
const ArgumentCase kArgumentCases[] = {
    {"UrlAsUtf8", [] { ov_renpy_android_open_url("https://example.org/caf\xC3\xA9?q=1"); },
     "openUrl(\"https://example.org/caf\xC3\xA9?q=1\")"},
    {"SpeechOfTheGivenLength", [] { ov_renpy_android_speak("hello world", 5); }, "speak(\"hello\")"},
    {"SpeechEmpty", [] { ov_renpy_android_speak("", 0); }, "speak(\"\")"},
    {"SpeechOutsideTheBmp", [] { ov_renpy_android_speak("\xE2\x98\x83\xF0\x9F\x98\x80", 7); },
     "speak(\"\xE2\x98\x83\xF0\x9F\x98\x80\")"},
    {"SpeechHoldingNul", [] { ov_renpy_android_speak("a\0b", 3); }, std::string("speak(\"a\0b\")", 12)},
    {"StopSpeech", [] { ov_renpy_android_stop_speech(); }, "stopSpeech()"},
    {"CursorVisible", [] { ov_renpy_android_update_cursor(1.5f, -2.25f, 7); },
     "updateCursor(1.5, -2.25, true)"},
    {"CursorHidden", [] { ov_renpy_android_update_cursor(0.0f, 300.0f, 0); },
     "updateCursor(0.0, 300.0, false)"},
    {"TextInputOn", [] { ov_renpy_android_set_text_input(2); }, "setTextInput(true)"},
    {"TextInputOff", [] { ov_renpy_android_set_text_input(0); }, "setTextInput(false)"},
    {"HapticSeconds", [] { ov_renpy_android_haptic(0.25); }, "haptic(0.25)"},
    {"FirstFrame", [] { ov_renpy_android_first_frame(); }, "firstFrame()"},
    {"WakelockOn", [] { ov_renpy_android_wakelock(-1); }, "wakelock(true)"},
    {"WakelockOff", [] { ov_renpy_android_wakelock(0); }, "wakelock(false)"},
    {"VideoStateHandle", [] { ov_renpy_android_video_state(int64_t{1} << 40); }, "videoState(1099511627776)"},
    {"VideoStateHandleZero", [] { ov_renpy_android_video_state(0); }, "videoState(0)"},
    {"VideoErrorHandle", [] { ov_renpy_android_video_error(42); }, "videoError(42)"},
    {"VideoStopHandle", [] { ov_renpy_android_video_stop(42); }, "videoStop(42)"},
    {"VideoStopHandleZero", [] { ov_renpy_android_video_stop(0); }, "videoStop(0)"},
};

class PlatformUpcallArguments : public PlatformUpcallTest,
                                public ::testing::WithParamInterface<ArgumentCase> {};

// The results are ignored here; comparing the whole log also proves that Java was called once and
// no more.
TEST_P(PlatformUpcallArguments, ReachJavaConverted) {
  GetParam().call();
  EXPECT_EQ(calls(), std::vector<std::string>{GetParam().javaCall});
}

INSTANTIATE_TEST_SUITE_P(Conversions, PlatformUpcallArguments, ::testing::ValuesIn(kArgumentCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An up-call with an argument that must be turned down, and the answer expected in place of a Java
// result.
struct RefusalCase {
  const char *name;
  std::function<std::string()> call;
  std::string answer;
};

std::ostream &operator<<(std::ostream &out, const RefusalCase &c) {
  return out << c.name;
}

// Uses a real open descriptor so that only the offset or the length can be the reason for the
// refusal. The caller closes its descriptor itself, whatever video_create answers.
std::string videoCreateOnDevNull(int64_t offset, int64_t length) {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int64_t handle = ov_renpy_android_video_create(fd, offset, length);
  close(fd);
  return std::to_string(handle);
}

// Zero is a valid video handle and is absent here; only negative ones are refused. For
// video_create the offset may be 0 but the length must be positive.
const RefusalCase kRefusalCases[] = {
    {"UrlNull", [] { return std::to_string(ov_renpy_android_open_url(nullptr)); }, "0"},
    {"SpeechNull", [] { return std::to_string(ov_renpy_android_speak(nullptr, 0)); }, "0"},
    {"SpeechAboveTheLimit",
     [] {
       // 0x40001 is 262145, one byte above the accepted limit.
       const std::string text(0x40001, 'a');
       return std::to_string(ov_renpy_android_speak(text.data(), text.size()));
     },
     "0"},
    {"VideoStateNegativeHandle", [] { return std::to_string(ov_renpy_android_video_state(-1)); }, "-1"},
    {"VideoErrorNegativeHandle", [] { return std::string(ov_renpy_android_video_error(-1)); },
     "Android video playback failed"},
    {"VideoStopNegativeHandle",
     [] {
       ov_renpy_android_video_stop(-1);
       // The up-call returns nothing, so an empty text stands for its answer and the empty call
       // log carries the test.
       return std::string();
     },
     ""},
    {"VideoCreateNegativeFd", [] { return std::to_string(ov_renpy_android_video_create(-1, 0, 4096)); }, "0"},
    {"VideoCreateNegativeOffset", [] { return videoCreateOnDevNull(-1, 4096); }, "0"},
    {"VideoCreateZeroLength", [] { return videoCreateOnDevNull(0, 0); }, "0"},
    {"VideoCreateNegativeLength", [] { return videoCreateOnDevNull(0, -4096); }, "0"},
};

class PlatformUpcallRefusal : public PlatformUpcallTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PlatformUpcallRefusal, AnswersTheDefaultWithoutCallingJava) {
  EXPECT_EQ(GetParam().call(), GetParam().answer);
  // The refusal answer equals the default used when Java fails, so only the empty log tells the
  // two apart.
  EXPECT_TRUE(calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, PlatformUpcallRefusal, ::testing::ValuesIn(kRefusalCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The other side of the SpeechAboveTheLimit row: 262144 bytes are accepted, and the whole text
// arrives without being shortened.
TEST_F(PlatformUpcallTest, SpeechOfExactlyTheLimitReachesJava) {
  const std::string text(0x40000, 'a');
  // The answer 1 differs from the 0 given for a refusal.
  EXPECT_EQ(ov_renpy_android_speak(text.data(), text.size()), 1);
  EXPECT_EQ(calls(), std::vector<std::string>{"speak(\"" + text + "\")"});
}

}  // namespace

// Lifecycle: SDL application events and the audio interruption sequence.
#include "sdl3_host_fixture.h"

namespace sdl3_test {
namespace {

using Calls = std::vector<std::string>;

// One lifecycle call and the status it must return. For an interruption end, value 1 asks for
// sound to resume and 0 does not.
struct Step {
  uint32_t type;
  uint64_t sequence;
  uint32_t value;
  int status;
};

// The steps run in order on one fixture, so each one meets the state left by those before it.
struct InterruptionCase {
  const char *name;
  bool audio_up;
  std::vector<Step> steps;
  Calls interrupted;  // OVRenPySetAudioInterrupted calls, in order
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(InterruptionCase)

class Interruptions : public Sdl3HostTest, public ::testing::WithParamInterface<InterruptionCase> {};

TEST_P(Interruptions, OneInterruptionAtATimeBySequence) {
  const InterruptionCase &c = GetParam();
  start();
  if (c.audio_up) {
    ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_AUDIO));
  }
  // Drops the calls made by setup, leaving only those caused by the steps.
  clearCalls();
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step &step = c.steps[i];
    EXPECT_EQ(lifecycle(step.type, step.sequence, step.value), step.status) << "step " << i;
  }
  // The whole list is compared, so a repeated or ignored step that still reached SDL would show up
  // as an extra entry.
  EXPECT_EQ(calls({"OVRenPySetAudioInterrupted"}), c.interrupted);
}

constexpr uint32_t kBegin = OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN, kEnd = OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END,
                   kRestart = OV_RENPY_LIFECYCLE_AUDIO_OUTPUT_RESTART;
// 1 marks the build's audio as interrupted and 0 lifts that.
const std::string kOn = "OVRenPySetAudioInterrupted 1", kOff = "OVRenPySetAudioInterrupted 0";

// In the first row, begin 5 opens the interruption and sends 1; the second begin 5 is a repeat,
// end 4 does not match, and end 5 with value 1 sends 0. The last begun sequence is remembered
// after its end, which is why begin 3 after 5 is ignored. Ending with value 0 closes the
// interruption but leaves the build at 1, so a later restart is allowed again and sends its own 1
// and 0, giving 1, 1, 0. Ignored steps still return 0; only sequence 0 is an error.
INSTANTIATE_TEST_SUITE_P(
    Rows, Interruptions,
    ::testing::Values(
        InterruptionCase{"RepeatAndStaleEndAreIgnoredThenResume",
                         false,
                         {{kBegin, 5, 0, 0}, {kBegin, 5, 0, 0}, {kEnd, 4, 1, 0}, {kEnd, 5, 1, 0}},
                         {kOn, kOff}},
        InterruptionCase{
            "EndWithoutResumeLeavesTheBuildInterrupted", false, {{kBegin, 5, 0, 0}, {kEnd, 5, 0, 0}}, {kOn}},
        InterruptionCase{
            "LowerSequenceBeginIsIgnored", false, {{kBegin, 5, 0, 0}, {kEnd, 5, 1, 0}, {kBegin, 3, 0, 0}}, {kOn, kOff}},
        InterruptionCase{"EndWithoutAnOpenInterruption", false, {{kEnd, 1, 1, 0}}, {}},
        InterruptionCase{"SequenceZeroIsInvalid", false, {{kBegin, 0, 0, 1}, {kEnd, 0, 1, 1}}, {}},
        InterruptionCase{
            "RestartDuringAnInterruptionDoesNothing", true, {{kBegin, 2, 0, 0}, {kRestart, 0, 0, 0}}, {kOn}},
        InterruptionCase{"RestartWithAudioUpTogglesTheBuild", true, {{kRestart, 0, 0, 0}}, {kOn, kOff}},
        InterruptionCase{"RestartWithoutAudioDoesNothing", false, {{kRestart, 0, 0, 0}}, {}},
        InterruptionCase{"RestartAfterAnEndedInterruption",
                         true,
                         {{kBegin, 2, 0, 0}, {kEnd, 2, 0, 0}, {kRestart, 0, 0, 0}},
                         {kOn, kOn, kOff}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Sdl3HostTest, InterruptionsNeedTheirDetails) {
  start();
  EXPECT_EQ(backend->forward_lifecycle(kBegin, nullptr), OV_RENPY_STATUS_INVALID);
  // Details that state too short a size are refused just like absent ones, even with a nonzero
  // sequence.
  const OVRenPyLifecycleDetailsV1 short_details{8, 0, 5};
  EXPECT_EQ(backend->forward_lifecycle(kBegin, &short_details), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(backend->forward_lifecycle(kEnd, nullptr), OV_RENPY_STATUS_INVALID);
}

// The pushed list holds the SDL event types expected in the queue, oldest first.
struct EventCase {
  const char *name;
  uint32_t type;
  std::vector<uint32_t> pushed;
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(EventCase)

class LifecycleEvents : public Sdl3HostTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(LifecycleEvents, BecomeSdlApplicationEvents) {
  start();
  // These types work without details, unlike the interruption ones.
  EXPECT_EQ(backend->forward_lifecycle(GetParam().type, nullptr), OV_RENPY_STATUS_OK);
  std::vector<uint32_t> types;
  for (const SDL_Event &event : takeEvents()) types.push_back(event.type);
  EXPECT_EQ(types, GetParam().pushed);
}

// Quit queues two events, terminating ahead of quit. Types that map to no event, even the unknown
// 42, still return OK and push nothing, whereas unknown input types are refused.
INSTANTIATE_TEST_SUITE_P(Rows, LifecycleEvents,
                         ::testing::Values(EventCase{"Resume", 3, {}}, EventCase{"Start", 4, {}},
                                           EventCase{"LowMemory", 5, {SDL_EVENT_LOW_MEMORY}},
                                           EventCase{"Quit", 6, {SDL_EVENT_TERMINATING, SDL_EVENT_QUIT}},
                                           EventCase{"SurfaceChanged", 7, {}}, EventCase{"Unknown", 42, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Sdl3HostTest, StopAndPauseReleaseHeldInputResumeDoesNot) {
  start();
  ASSERT_EQ(key(OV_RENPY_INPUT_KEY_DOWN, 4), 0);
  clearCalls();
  // Resume has to leave key 4 held, which also gives the pause below something to release.
  ASSERT_EQ(backend->forward_lifecycle(OV_RENPY_LIFECYCLE_RESUME, nullptr), 0);
  EXPECT_TRUE(calls({"OVRenPyKey"}).empty());
  ASSERT_EQ(backend->forward_lifecycle(OV_RENPY_LIFECYCLE_PAUSE, nullptr), 0);
  EXPECT_EQ(calls({"OVRenPyKey"}), (Calls{"OVRenPyKey 0,4,0"}));
  // The pause already released key 4, so a new key is needed for the stop; its release list must
  // hold 5 alone.
  ASSERT_EQ(key(OV_RENPY_INPUT_KEY_DOWN, 5), 0);
  clearCalls();
  ASSERT_EQ(backend->forward_lifecycle(OV_RENPY_LIFECYCLE_STOP, nullptr), 0);
  EXPECT_EQ(calls({"OVRenPyKey"}), (Calls{"OVRenPyKey 0,5,0"}));
}

TEST_F(Sdl3HostTest, PushedEventsWaitForSdlsEvents) {
  start();
  // With SDL shut down there is no event queue to push to, so the event is dropped and the host
  // still gets OK.
  OVRenPySDL3_Quit();
  EXPECT_EQ(backend->forward_lifecycle(OV_RENPY_LIFECYCLE_LOW_MEMORY, nullptr), OV_RENPY_STATUS_OK);
  EXPECT_TRUE(calls({"PushEvent"}).empty());
}

}  // namespace
}  // namespace sdl3_test

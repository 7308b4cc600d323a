// The native control module in a real interpreter: claim rules, the actions word and poll, each
// publishing function's limits and what reaches the sinks, and a channel after its release.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "binding_test_set.h"
#include "module_set_binding.h"
#include "module_test_support.h"
#include "channel_storage.h"
#include "control_module.h"

namespace {

// The tag becomes part of the suite name, so the same tests built for different interpreters
// report under different names. OV_PASTE goes through a second macro because the operands of ##
// are not expanded: pasting directly would produce the macro's name instead of its value.
#define CONTROL_SUITE OV_PASTE(ControlModule, OV_TEST_ABI_TAG)
#define CONTROL_CHANNEL_SUITE OV_PASTE(ControlChannel, OV_TEST_ABI_TAG)

// Arguments each sink received, in order of arrival. progress_answer is what progress_sink returns
// to the channel; a test sets it to -1 to play a sink that refuses.
struct SinkCalls {
  std::vector<std::tuple<uint32_t, uint64_t, uint64_t>> interaction;
  std::vector<std::tuple<int32_t, uint64_t, uint64_t, uint32_t>> startup;
  std::vector<std::tuple<uint32_t, uint64_t, uint64_t>> progress;
  std::vector<std::pair<std::string, std::string>> exceptions;
  int progress_answer = 0;
};

// The sinks are plain functions registered with a null context, so they reach their record through
// this one static object. It lasts as long as the process, and tests clear the vectors between
// cases to count the calls of one case.
SinkCalls &sinks() {
  static SinkCalls calls;
  return calls;
}

void interaction_sink(void *, uint32_t flags, uint64_t changes, uint64_t skips) {
  sinks().interaction.emplace_back(flags, changes, skips);
}
void startup_sink(void *, int32_t stage, uint64_t done, uint64_t total, uint32_t flags) {
  sinks().startup.emplace_back(stage, done, total, flags);
}
int progress_sink(void *, uint32_t status, uint64_t seen, uint64_t total) {
  sinks().progress.emplace_back(status, seen, total);
  return sinks().progress_answer;
}
// Both texts are copied into std::string here, so the record does not depend on the pointers after
// the call returns.
void exception_sink(void *, const char *text, const char *detail) { sinks().exceptions.emplace_back(text, detail); }

// Gives each test an initialised channel with all four sinks set but not yet claimed. Tests can
// thus check the refusal without an active channel first and then call claim() to go on.
class CONTROL_SUITE : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    control_channel_init(channel);
    control_channel_set_interaction_sink(channel, interaction_sink, nullptr);
    control_channel_set_startup_sink(channel, startup_sink, nullptr);
    control_channel_set_progress_sink(channel, progress_sink, nullptr);
    control_channel_set_exception_sink(channel, exception_sink, nullptr);
  }
  void claim() { ASSERT_EQ(control_channel_claim(channel), 0); }

  OVRenPyControlChannel *channel = test_control_channel(0);
};

// One slot holds the active channel: a claim succeeds only while it is empty, even for the channel
// already in it, and a release only for the channel that holds it. Queueing is bound to the slot
// too, so b is refused while a is active. Once a is released b can take its place, and b is still
// active when the test ends.
TEST(CONTROL_CHANNEL_SUITE, ClaimAndReleaseFollowTheActiveSlot) {
  OVRenPyControlChannel *a = test_control_channel(1), *b = test_control_channel(2);
  control_channel_init(a);
  control_channel_init(b);
  EXPECT_EQ(control_channel_claim(nullptr), -1);
  EXPECT_EQ(control_channel_release(nullptr), -1);
  EXPECT_EQ(control_channel_release(a), -1) << "nothing is active";
  EXPECT_EQ(control_channel_queue_action(a, OV_CONTROL_ACTION_STOP), -1) << "unclaimed";
  ASSERT_EQ(control_channel_claim(a), 0);
  EXPECT_EQ(control_channel_claim(b), -1);
  EXPECT_EQ(control_channel_claim(a), -1) << "the slot is not empty";
  EXPECT_EQ(control_channel_release(b), -1);
  EXPECT_EQ(control_channel_queue_action(b, OV_CONTROL_ACTION_STOP), -1);
  EXPECT_EQ(control_channel_active(), a);
  EXPECT_EQ(control_channel_release(a), 0);
  EXPECT_EQ(control_channel_release(a), -1);
  EXPECT_EQ(control_channel_claim(b), 0);
  EXPECT_EQ(control_channel_active(), b);
}

// Bit 1 and bit 8 are set and stay set when repeated, while 2 and 4 flip, so {2, 4, 4} ends as 2.
// The 16s add up in the four bits from 16 to 128: three give 48, and seventeen stop at 15 * 16 =
// 240, which is 0xF0, instead of carrying into 256. Of 256 and 512 the later one replaces the
// earlier.
TEST(CONTROL_CHANNEL_SUITE, QueueingMergesEachActionByItsRule) {
  struct Case {
    const char *name;
    std::vector<uint32_t> queued;
    uint32_t word;
  } cases[] = {
      {"stop is set", {1, 1}, 1},
      {"two auto toggles cancel", {2, 2}, 0},
      {"auto and 4 toggle", {2, 4, 4}, 2},
      {"8 is set", {8, 8}, 8},
      {"16 counts", {16, 16, 16}, 48},
      {"seventeen 16s stop at 15", std::vector<uint32_t>(17, 16), 0xF0},
      {"256 after 512 leaves 256", {512, 256}, 256},
      {"512 after 256 leaves 512", {256, 512}, 512},
      {"a combination at once", {1 | 2 | 8 | 16 | 256}, 1 | 2 | 8 | 16 | 256},
  };
  for (const Case &c : cases) {
    OVRenPyControlChannel *channel = test_control_channel(1);
    // A fresh init per case keeps anything left in the word, such as the stop of the first row,
    // out of the next case.
    control_channel_init(channel);
    ASSERT_EQ(control_channel_claim(channel), 0);
    for (uint32_t bits : c.queued) EXPECT_EQ(control_channel_queue_action(channel, bits), 0) << c.name;
    EXPECT_EQ(control_channel_take_actions(channel), c.word) << c.name;
    // Taking returns the whole word but leaves bit 1 behind: the first row keeps 1, while the
    // combined row, 283, also keeps just 1.
    EXPECT_EQ(control_channel_pending_actions(channel), c.word & 1u) << c.name << ": only a stop survives";
    ASSERT_EQ(control_channel_release(channel), 0);
  }
}

// The starting word 514 holds a toggle and one of the exclusive pair, so a partly applied request
// would show. 256 and 512 together are refused, as is an empty request. 32 and 64 lie inside the
// counter field, but that field may only grow by queueing 16. The last value shows that one
// unknown bit refuses the whole request, its valid stop included.
TEST(CONTROL_CHANNEL_SUITE, RefusedActionsLeaveTheWordUnchanged) {
  OVRenPyControlChannel *channel = test_control_channel(1);
  control_channel_init(channel);
  ASSERT_EQ(control_channel_claim(channel), 0);
  ASSERT_EQ(control_channel_queue_action(channel, 512 | 2), 0);
  for (uint32_t bits : {0u, 256u | 512u, 32u, 64u, 1024u, 1u | 0x80000000u}) {
    EXPECT_EQ(control_channel_queue_action(channel, bits), -1) << bits;
    EXPECT_EQ(control_channel_pending_actions(channel), 512u | 2u) << bits;
  }
}

TEST_F(CONTROL_SUITE, ModuleCarriesItsFunctionsInOrder) {
  EXPECT_EQ(eval("c.__doc__"), "'Restricted native control channel owned by Orvale.'");
  // The filter drops names with two leading underscores and keeps those with one. A dict that
  // keeps insertion order lists the functions as they were added, so adding, renaming or moving
  // one in the module has to be matched here.
  EXPECT_EQ(eval("[k for k in vars(c) if not k.startswith('__')]"),
            "['_publish_game_progress', '_premultiply_glyph', '_font_coverage', '_bidi_paragraph', '_shape_text', "
            "'poll', '_cleanup_media', '_initialize_selected_native_module', "
            "'_exec_selected_native_module', '_selected_native_module_available', '_publish_frame_viewport', "
            "'_publish_interaction_state', '_notify_skip_blocked_by_unread', '_publish_startup_progress', "
            "'_publish_runtime_exception']");
  EXPECT_EQ(eval("c.poll.__doc__"), "'Returns and consumes pending fixed host-control actions.'");
  EXPECT_EQ(eval("c._shape_text.__doc__"), "'Shapes and rasterizes bounded text with native font-cluster fallback.'");
  // The interpreter is already running, when a first registration would fail; 0 comes back because
  // the registration in SetUp succeeded and its answer is remembered.
  EXPECT_EQ(register_control_module(), 0) << "the first answer is kept";
}

// Uses no fixture, because ModuleTest::SetUp would register the module before starting the
// interpreter. Here the first attempt comes too late, and its -1 holds even after the interpreter
// has been finalized.
TEST(OV_PASTE(ControlRegistration, OV_TEST_ABI_TAG), RefusedOnceTheInterpreterRuns) {
  Py_InitializeEx(0);
  EXPECT_EQ(register_control_module(), -1);
  Py_FinalizeEx();
  EXPECT_EQ(register_control_module(), -1) << "the first answer is kept";
}

// The two queued actions merge to 2 + 256 = 258 and are gone at the next poll. With a stop queued,
// 1 + 16 = 17 is followed by 1 at each later poll, so a caller that misses the stop once still
// sees it. Releasing the channel ends that.
TEST_F(CONTROL_SUITE, PollHandsOverTheWordAndKeepsOnlyAStop) {
  claim();
  ASSERT_EQ(control_channel_queue_action(channel, 2), 0);
  ASSERT_EQ(control_channel_queue_action(channel, 256), 0);
  EXPECT_EQ(eval("c.poll()"), "258");
  EXPECT_EQ(eval("c.poll()"), "0");
  ASSERT_EQ(control_channel_queue_action(channel, 1), 0);
  ASSERT_EQ(control_channel_queue_action(channel, 16), 0);
  EXPECT_EQ(eval("c.poll()"), "17");
  EXPECT_EQ(eval("c.poll()"), "1");
  EXPECT_EQ(eval("c.poll()"), "1");
  ASSERT_EQ(control_channel_release(channel), 0);
  EXPECT_EQ(eval("c.poll()"), "0");
}

TEST_F(CONTROL_SUITE, PollRunsQueuedHostTasksBeforeReadingTheWord) {
  claim();
  // Static, so that the lambda needs no capture and can convert to a plain function pointer.
  static OVRenPyControlChannel *target;
  target = channel;
  recording_bridge::post([](void *) { control_channel_queue_action(target, 8); }, nullptr);
  // Reading the word before running the tasks would give 0 here and deliver the 8 one poll later.
  EXPECT_EQ(eval("c.poll()"), "8") << "the task's action is seen by the same poll";
  EXPECT_EQ(recording_bridge::queued_tasks(), 0u);
}

TEST_F(CONTROL_SUITE, PollWithoutChannelStillRunsHostTasks) {
  static int ran;
  recording_bridge::post([](void *) { ++ran; }, nullptr);
  EXPECT_EQ(eval("c.poll()"), "0");
  EXPECT_EQ(ran, 1);
  std::string extra = eval("c.poll(1)");
  // A search limited to position 0 is a test for the prefix. The message is checked in parts,
  // leaving open how the interpreter writes the function's name in front of it.
  EXPECT_EQ(extra.rfind("TypeError: ", 0), 0u) << extra;
  EXPECT_NE(extra.find("takes no arguments (1 given)"), std::string::npos) << extra;
}

// The seven arguments become bits 1 to 64 in order. The first call sets the first, third, fifth
// and seventh: 1 + 4 + 16 + 64 = 85. The second passes other objects with the same truth values,
// (0,) being true as a non-empty tuple, so it neither notifies nor counts. The third leaves only
// bit 2 and raises the change count to 2.
TEST_F(CONTROL_SUITE, InteractionStateNotifiesOnlyOnChange) {
  claim();
  EXPECT_EQ(eval("c._publish_interaction_state(1, 0, 1, 0, 1, 0, 1)"), "None");
  EXPECT_EQ(eval("c._publish_interaction_state(True, [], 'x', None, 2, 0.0, (0,))"), "None") << "same truths";
  EXPECT_EQ(eval("c._publish_interaction_state(0, 1, 0, 0, 0, 0, 0)"), "None");
  ASSERT_EQ(sinks().interaction.size(), 2u);
  EXPECT_EQ(sinks().interaction[0], std::make_tuple(1u | 4u | 16u | 64u, 1ull, 0ull));
  EXPECT_EQ(sinks().interaction[1], std::make_tuple(2u, 2ull, 0ull));
  uint32_t flags;
  uint64_t changes, skips;
  ASSERT_EQ(control_channel_interaction_snapshot(channel, &flags, &changes, &skips), 0);
  EXPECT_EQ(flags, 2u);
  EXPECT_EQ(changes, 2u);
}

TEST_F(CONTROL_SUITE, InteractionStateRefusals) {
  EXPECT_EQ(eval("c._publish_interaction_state(0, 0, 0, 0, 0, 0, 0)"),
            "RuntimeError: Ren'Py interaction channel is unavailable");
  claim();
  // The fifth flag on its own is a contradictory state and is refused as a whole, before anything
  // is stored or sent to the sink.
  EXPECT_EQ(eval("c._publish_interaction_state(0, 0, 0, 0, 1, 0, 0)"),
            "ValueError: a presented main-menu frame requires active main-menu state");
  EXPECT_EQ(eval("c._publish_interaction_state(0, 0, 0, 0, 0, 0)"),
            "TypeError: function takes exactly 7 arguments (6 given)");
  // Every argument is evaluated; the first failure is what is raised.
  ASSERT_EQ(run("seen = []\n"
                "class Truth:\n"
                "  def __init__(self, n): self.n = n\n"
                "  def __bool__(self):\n"
                "    seen.append(self.n)\n"
                "    raise KeyError(self.n)\n"),
            "");
  EXPECT_EQ(eval("c._publish_interaction_state(0, Truth(2), 0, Truth(4), 0, 0, Truth(7))"), "KeyError: 2");
  // The list shows that evaluation went on after the failure of the second argument, and in
  // argument order, although the later two errors are not the ones reported.
  EXPECT_EQ(eval("seen"), "[2, 4, 7]");
  EXPECT_TRUE(sinks().interaction.empty());
}

// Unlike a repeated state, each of these events notifies. The flags and the change count stay at 1
// and 1 from the publish before, and only the last number grows, from 1 to 2.
TEST_F(CONTROL_SUITE, SkipBlockedEventsCountAndNotify) {
  EXPECT_EQ(eval("c._notify_skip_blocked_by_unread()"), "RuntimeError: Ren'Py interaction channel is unavailable");
  claim();
  EXPECT_EQ(eval("c._publish_interaction_state(1, 0, 0, 0, 0, 0, 0)"), "None");
  EXPECT_EQ(eval("c._notify_skip_blocked_by_unread()"), "None");
  EXPECT_EQ(eval("c._notify_skip_blocked_by_unread()"), "None");
  ASSERT_EQ(sinks().interaction.size(), 3u);
  EXPECT_EQ(sinks().interaction[1], std::make_tuple(1u, 1ull, 1ull));
  EXPECT_EQ(sinks().interaction[2], std::make_tuple(1u, 1ull, 2ull));
}

// The accepted rows have a stage from 1 to 13 and exactly one of the flags 4 and 8: 3 has neither,
// 31 has both. Done may not exceed total unless total is 0, so 6 of 5 fails and 6 of 0 passes.
// Flag 16 also needs 8, stage 13 and a nonzero total that has been reached, which is why 26 = 16 +
// 8 + 2 passes with 2 of 2 but 24 fails with 4 of 5.
TEST_F(CONTROL_SUITE, StartupProgressLimits) {
  const std::string refused = "RuntimeError: Ren'Py startup progress channel is unavailable";
  EXPECT_EQ(eval("c._publish_startup_progress(1, 0, 1, 4)"), refused) << "no channel";
  claim();
  struct Case {
    const char *args;
    bool passes;
  } cases[] = {
      {"13, 5, 5, 24", true},  {"12, 5, 5, 24", false}, {"13, 4, 5, 24", false}, {"13, 0, 0, 24", false},
      {"1, 0, 0, 3", false},   {"1, 0, 3, 4", true},    {"1, 6, 5, 8", false},   {"1, 6, 0, 8", true},
      {"0, 0, 0, 4", false},   {"14, 0, 0, 4", false},  {"13, 1, 1, 16", false}, {"5, 1, 2, 32", false},
      {"13, 1, 1, 31", false}, {"13, 2, 2, 26", true},
  };
  for (const Case &c : cases) {
    sinks().startup.clear();
    std::string got = eval(std::string("c._publish_startup_progress(") + c.args + ")");
    EXPECT_EQ(got, c.passes ? "None" : refused) << c.args;
    EXPECT_EQ(sinks().startup.size(), c.passes ? 1u : 0u) << c.args;
  }
  sinks().startup.clear();
  // The two counts are 64 bits wide and arrive unshortened. The stage is an int, so the same 2**40
  // there fails while the arguments are parsed, with Python's own error and not the channel's.
  EXPECT_EQ(eval("c._publish_startup_progress(3, 2**40, 2**41, 8)"), "None");
  ASSERT_EQ(sinks().startup.size(), 1u);
  EXPECT_EQ(sinks().startup[0], std::make_tuple(3, 1ull << 40, 1ull << 41, 8u));
  EXPECT_EQ(eval("c._publish_startup_progress(2**40, 0, 0, 4)"),
            "OverflowError: signed integer is greater than maximum");
  EXPECT_EQ(eval("c._publish_startup_progress('1', 0, 0, 4)").rfind("TypeError: ", 0), 0u);
  // A claimed channel without a sink raises the same error as no channel at all, so a caller
  // cannot take an undelivered report for a delivered one.
  control_channel_set_startup_sink(channel, nullptr, nullptr);
  EXPECT_EQ(eval("c._publish_startup_progress(1, 0, 1, 4)"), refused) << "no sink";
}

// Status 1 carries counts, and seen may equal total but not exceed it. Statuses 2 and 3 are
// refused here as soon as one count is nonzero, and 0 and 5 lie outside the range. Negative counts
// give the same channel error as the other refusals.
TEST_F(CONTROL_SUITE, GameProgressLimitsAndSinkAnswer) {
  const std::string refused = "RuntimeError: Ren'Py game progress channel is unavailable";
  EXPECT_EQ(eval("c._publish_game_progress(1, 1, 2)"), refused) << "no channel";
  claim();
  struct Case {
    const char *args;
    bool passes;
  } cases[] = {
      {"1, 10, 5", false}, {"1, 5, 10", true},  {"1, 0, 0", true},   {"2, 0, 0", true},  {"4, 0, 0", true},
      {"2, 1, 0", false},  {"3, 0, 1", false},  {"0, 0, 0", false},  {"5, 0, 0", false}, {"1, -1, 5", false},
      {"1, 0, -1", false},
  };
  for (const Case &c : cases) {
    sinks().progress.clear();
    EXPECT_EQ(eval(std::string("c._publish_game_progress(") + c.args + ")"), c.passes ? "None" : refused) << c.args;
    EXPECT_EQ(sinks().progress.size(), c.passes ? 1u : 0u) << c.args;
  }
  sinks().progress.clear();
  // The arguments are valid, so the sink is called once and sees 3 of 7; its -1 is then turned
  // into the exception the script gets.
  sinks().progress_answer = -1;
  EXPECT_EQ(eval("c._publish_game_progress(1, 3, 7)"), refused) << "the sink refused";
  ASSERT_EQ(sinks().progress.size(), 1u);
  EXPECT_EQ(sinks().progress[0], std::make_tuple(1u, 3ull, 7ull));
  control_channel_set_progress_sink(channel, nullptr, nullptr);
  EXPECT_EQ(eval("c._publish_game_progress(2, 0, 0)"), refused) << "no sink";
}

TEST_F(CONTROL_SUITE, RuntimeExceptionReachesTheSink) {
  const std::string refused = "RuntimeError: Ren'Py exception channel is unavailable";
  EXPECT_EQ(eval("c._publish_runtime_exception('a', 'b')"), refused);
  claim();
  // The compiler turns the escape into the character itself, so Python parses a non-ASCII literal,
  // and the sink receives it as UTF-8: the two bytes c3 bc.
  EXPECT_EQ(eval("c._publish_runtime_exception('Fehler \u00fc', 'Traceback ...')"), "None");
  ASSERT_EQ(sinks().exceptions.size(), 1u);
  EXPECT_EQ(sinks().exceptions[0].first, "Fehler \xc3\xbc");
  EXPECT_EQ(sinks().exceptions[0].second, "Traceback ...");
  // The doubled backslash leaves the escape for Python, whose string then really contains a null
  // character. The sink takes C strings, which would end at it, so the call is refused rather than
  // the text cut short.
  EXPECT_EQ(eval("c._publish_runtime_exception('a\\0b', 'b')"), "ValueError: embedded null character");
  control_channel_set_exception_sink(channel, nullptr, nullptr);
  EXPECT_EQ(eval("c._publish_runtime_exception('a', 'b')"), refused);
}

// The frame size must be whole and positive and fit an int, while the rectangle is cut to whole
// numbers first and checked afterwards. That is why x 0.5 with width 1920 passes as 0 + 1920, but
// x 1 fails with 1921 > 1920, and a width of 0.5 fails as 0. Not-a-number and infinity are refused
// too. A refused rectangle raises nothing; it is just not reported.
TEST_F(CONTROL_SUITE, FrameViewportCountsEveryFrameAndReportsValidOnes) {
  EXPECT_EQ(eval("c._publish_frame_viewport(1920, 1080, 0, 0, 1920, 1080)"), "None");
  EXPECT_EQ(control_channel_presented_frames(channel), 0u) << "no channel, no frame";
  EXPECT_TRUE(viewport_reports().sdl2.empty());
  claim();
  struct Case {
    const char *args;
    std::vector<int> reported;  // empty: nothing reported
  } cases[] = {
      {"1920, 1080, 0, 0, 1920, 1080", {1920, 1080, 0, 0, 1920, 1080}},
      {"1920, 1080, 0.5, 0, 1920, 1080", {1920, 1080, 0, 0, 1920, 1080}},
      {"1920, 1080, 240.9, 0, 1440.7, 1080", {1920, 1080, 240, 0, 1440, 1080}},
      {"1920.5, 1080, 0, 0, 1920, 1080", {}},
      {"1920, 1080, 1, 0, 1920, 1080", {}},
      {"1920, 1080, 0, 1, 1920, 1080", {}},
      {"0, 1080, 0, 0, 1, 1", {}},
      {"2147483648, 1080, 0, 0, 1, 1", {}},
      {"1920, 1080, -1, 0, 10, 10", {}},
      {"1920, 1080, 0, 0, 0.5, 10", {}},
      {"float('nan'), 1080, 0, 0, 10, 10", {}},
      {"1920, 1080, 0, 0, float('inf'), 10", {}},
  };
  uint64_t frames = 0;
  for (const Case &c : cases) {
    viewport_reports().sdl2.clear();
    viewport_reports().sdl3.clear();
    EXPECT_EQ(eval(std::string("c._publish_frame_viewport(") + c.args + ")"), "None") << c.args;
    // The expected count rises for each row, including those whose rectangle is refused.
    EXPECT_EQ(control_channel_presented_frames(channel), ++frames) << c.args;
    if (c.reported.empty()) {
      EXPECT_TRUE(viewport_reports().sdl2.empty()) << c.args;
    } else {
      ASSERT_EQ(viewport_reports().sdl2.size(), 1u) << c.args;
      EXPECT_EQ(std::vector<int>(viewport_reports().sdl2[0].begin(), viewport_reports().sdl2[0].end()), c.reported)
          << c.args;
    }
    // Only the newest interpreter line ships beside the SDL 3 host.
    EXPECT_EQ(viewport_reports().sdl3.size(), PY_VERSION_HEX >= 0x030C0000 ? viewport_reports().sdl2.size() : 0u)
        << c.args;
  }
  EXPECT_EQ(eval("c._publish_frame_viewport(1, 2, 3, 4, 5)"), "TypeError: function takes exactly 6 arguments (5 given)");
}

// Uses the channel fully before releasing it, so that there are pending actions, a published state
// and a counted frame for the release to deal with.
TEST_F(CONTROL_SUITE, ReleasedChannelIsStale) {
  claim();
  ASSERT_EQ(control_channel_queue_action(channel, 1 | 2), 0);
  EXPECT_EQ(eval("c._publish_interaction_state(1, 0, 0, 0, 0, 0, 0)"), "None");
  EXPECT_EQ(eval("c._publish_frame_viewport(10, 10, 0, 0, 10, 10)"), "None");
  ASSERT_EQ(control_channel_release(channel), 0);
  // Drops what the calls before the release recorded; whatever is found at the end must have
  // arrived afterwards.
  sinks() = SinkCalls{};
  viewport_reports().sdl2.clear();

  // Even the queued stop, which polling alone never clears, is no longer handed out.
  EXPECT_EQ(eval("c.poll()"), "0");
  EXPECT_EQ(eval("c._publish_interaction_state(0, 1, 0, 0, 0, 0, 0)"),
            "RuntimeError: Ren'Py interaction channel is unavailable");
  EXPECT_EQ(eval("c._notify_skip_blocked_by_unread()"), "RuntimeError: Ren'Py interaction channel is unavailable");
  EXPECT_EQ(eval("c._publish_startup_progress(1, 0, 1, 4)"),
            "RuntimeError: Ren'Py startup progress channel is unavailable");
  EXPECT_EQ(eval("c._publish_game_progress(2, 0, 0)"), "RuntimeError: Ren'Py game progress channel is unavailable");
  EXPECT_EQ(eval("c._publish_runtime_exception('a', 'b')"), "RuntimeError: Ren'Py exception channel is unavailable");
  EXPECT_EQ(eval("c._publish_frame_viewport(10, 10, 0, 0, 10, 10)"), "None");
  EXPECT_EQ(control_channel_presented_frames(channel), 1u) << "release keeps the frame count; nothing more counted";
  EXPECT_TRUE(viewport_reports().sdl2.empty());
  EXPECT_TRUE(sinks().interaction.empty() && sinks().startup.empty() && sinks().progress.empty() &&
              sinks().exceptions.empty());
  uint32_t flags;
  uint64_t changes, skips;
  // The snapshot takes the channel directly and still answers after the release, so the cleared
  // values can be read.
  ASSERT_EQ(control_channel_interaction_snapshot(channel, &flags, &changes, &skips), 0);
  EXPECT_EQ(flags, 0u) << "release clears the interaction word";
  EXPECT_EQ(changes, 0u);
}

// Binds and claims a module set so that the cleanup has one to tear down. Audio is initialised
// twice on purpose: SDL counts these calls, so a cleanup that quits the subsystem just once would
// leave it running and fail the checks below.
class OV_PASTE(ControlMediaCleanup, OV_TEST_ABI_TAG) : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(bind_selected_module_set(&set.record), 0);
    ASSERT_EQ(claim_selected_module_set(&claimed), 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  }
  BindingTestSet set;
  const OVRenPyNativeModuleSetV1 *claimed = nullptr;
};

TEST_F(OV_PASTE(ControlMediaCleanup, OV_TEST_ABI_TAG), CompletedCleanupQuitsAudio) {
  EXPECT_EQ(eval("c._cleanup_media()"), "None");
  EXPECT_EQ(binding_test_hooks().teardown_calls, 1);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_EQ(viewport_reports().sdl3_audio_resets, PY_VERSION_HEX >= 0x030C0000 ? 1 : 0);
}

TEST_F(OV_PASTE(ControlMediaCleanup, OV_TEST_ABI_TAG), FailedCleanupStillQuitsAudioThenRaises) {
  // With this answer from the teardown hook the call raises. The audio checks after it show that
  // the error is held back until the audio has been quit; raising at once would leave SDL's audio
  // running and the SDL 3 host's audio not reset.
  binding_test_hooks().teardown = 6;
  EXPECT_EQ(eval("c._cleanup_media()"),
            "RuntimeError: The selected Ren'Py native-module set did not complete cleanup");
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_EQ(viewport_reports().sdl3_audio_resets, PY_VERSION_HEX >= 0x030C0000 ? 1 : 0);
}

}  // namespace

// The backend record, its version check and its states: unbound, bound, configured, main loop
// active, and back.
#include <cmath>
#include <cstring>

#include "sdl3_host_fixture.h"

namespace sdl3_test {
namespace {

using Calls = std::vector<std::string>;

// The version, size and capabilities are compared with literals, so changing the record's layout
// or version fails here even when the header and the backend change together. The null check is
// fatal because the lines after it read through the pointer.
TEST_F(Sdl3HostTest, RecordDescribesTheSdl3Backend) {
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(backend->magic, OV_RENPY_MEDIA_BACKEND_MAGIC);
  EXPECT_EQ(backend->version, 0x00010001u);
  EXPECT_EQ(backend->size, 136u);
  EXPECT_EQ(backend->reserved, 0u);
  EXPECT_STREQ(backend->name, "media-backend-sdl3");
  EXPECT_STREQ(backend->variant, "android-sdl3-egl");
  EXPECT_EQ(backend->capabilities, 3u);
  EXPECT_EQ(backend->padding, 0u);
  // Every handler is there: the runtime's selection refuses a record without one, and the cp312
  // substrate selects this one (media_backend_candidates_test).
}

// The version is in SDL's packed form, major * 1000000 + minor * 1000 + patch, so 3.4.14 is
// 3004014.
struct VersionCase {
  const char *name;
  int version;
  int status;
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(VersionCase)

class VersionCheck : public Sdl3HostTest, public ::testing::WithParamInterface<VersionCase> {};

// The match is exact: a newer patch such as 3004015 is refused with 3 just like the older 3004013.
// No shim is bound here, so the check answers without a bridge.
TEST_P(VersionCheck, OnlySdl3_4_14IsAccepted) {
  ov_sdl3_set_version(GetParam().version);
  EXPECT_EQ(backend->check_version(), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionCheck,
                         ::testing::Values(VersionCase{"V3_4_14", 3004014, 0}, VersionCase{"V3_4_13", 3004013, 3},
                                           VersionCase{"V3_4_15", 3004015, 3}, VersionCase{"V3_5_0", 3005000, 3},
                                           VersionCase{"V3_2_0", 3002000, 3}, VersionCase{"V2_30_0", 2030000, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// What each handler answers in each state; "Loop" is bound, configured and begun.
enum class Stage { kShimOnly, kBound, kConfigured, kLoop, kEnded };

// The callable gets the fixture and two host variables. The first is the one the stages bind; the
// second is never bound by the setup.
struct StateCase {
  const char *name;
  Stage stage;
  std::function<int(Sdl3HostTest &, int &host, int &other)> call;
  int status;
};
SDL3_TEST_ROW_PRINTS_ITS_NAME(StateCase)

class StateTable : public Sdl3HostTest, public ::testing::WithParamInterface<StateCase> {
 public:
  // Passes the same host_view that HandlerAnswers binds, so a row can name the bound host again or
  // a different one. The hosts are told apart by address.
  int status() {
    const StateCase &c = GetParam();
    return c.call(*this, host_view, other_view);
  }
  int other_view = 0;
};

// Builds up the state one step at a time, then makes the row's single call. The shim is bound even
// for the lowest stage: without it the handlers' thread check would answer 7 and hide the status a
// row looks for.
TEST_P(StateTable, HandlerAnswers) {
  const StateCase &c = GetParam();
  bindShim();
  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_VIDEO));
  window = OVRenPySDL3_CreateWindow("test", 1080, 2400, 0);
  // The comparisons rely on the order of the enumerators. For example, kLoop passes this test and
  // the next two but not the one for kEnded, so the row runs bind, configure and begin, and no
  // end.
  if (c.stage >= Stage::kBound) {
    ASSERT_EQ(backend->bind(&host_view), 0);
  }
  if (c.stage >= Stage::kConfigured) {
    ASSERT_EQ(backend->configure_audio_policy(4), 0);
  }
  if (c.stage >= Stage::kLoop) {
    ASSERT_EQ(backend->begin_main_loop(), 0);
  }
  // An ended loop is not the same as kBound reached directly, but it behaves alike: the host is
  // still bound, and the audio policy is no longer counted as configured.
  if (c.stage >= Stage::kEnded) {
    ASSERT_EQ(backend->end_main_loop(nullptr, 0), 0);
  }
  EXPECT_EQ(status(), c.status);
}

using T = Sdl3HostTest;
// A geometry the backend accepts, as GeometryBound shows, so a row that spoils one field of a copy
// tests that field alone. It fits the window: 411 * 2.625 is about 1079 and 914 * 2.625 about
// 2399.
const OVRenPyHostGeometryV1 kGeometry{40, 411.0f, 914.0f, 2.625f, {0, 0, 0, 0}, 1, 0};

// In these rows 1 is a bad argument, 4 the wrong state and 7 the wrong thread. A null host is a
// bad argument to bind, but to unbind it is merely not the bound host, hence 4.
INSTANTIATE_TEST_SUITE_P(
    Rows, StateTable,
    ::testing::Values(
        StateCase{"BindNull", Stage::kShimOnly, [](T &t, int &, int &) { return t.backend->bind(nullptr); }, 1},
        StateCase{"BindOffMain", Stage::kShimOnly,
                  [](T &t, int &h, int &) { return T::offMain([&] { return t.backend->bind(&h); }); }, 7},
        StateCase{"BindSameAgain", Stage::kBound, [](T &t, int &h, int &) { return t.backend->bind(&h); }, 0},
        StateCase{"BindOther", Stage::kBound, [](T &t, int &, int &o) { return t.backend->bind(&o); }, 4},
        StateCase{"UnbindNull", Stage::kBound, [](T &t, int &, int &) { return t.backend->unbind(nullptr); }, 4},
        StateCase{"UnbindOther", Stage::kBound, [](T &t, int &, int &o) { return t.backend->unbind(&o); }, 4},
        StateCase{"UnbindOffMain", Stage::kBound,
                  [](T &t, int &h, int &) { return T::offMain([&] { return t.backend->unbind(&h); }); }, 7},
        StateCase{"UnbindInLoop", Stage::kLoop, [](T &t, int &h, int &) { return t.backend->unbind(&h); }, 4},
        StateCase{"UnbindAfterLoop", Stage::kEnded, [](T &t, int &h, int &) { return t.backend->unbind(&h); }, 0},
        StateCase{"GeometryUnbound", Stage::kShimOnly,
                  [](T &t, int &, int &) { return t.backend->update_geometry(&kGeometry); }, 4},
        StateCase{"GeometryBound", Stage::kBound,
                  [](T &t, int &, int &) { return t.backend->update_geometry(&kGeometry); }, 0},
        StateCase{"GeometryNull", Stage::kBound, [](T &t, int &, int &) { return t.backend->update_geometry(nullptr); },
                  1},
        StateCase{"GeometryZeroScale", Stage::kBound,
                  [](T &t, int &, int &) {
                    OVRenPyHostGeometryV1 g = kGeometry;
                    g.scale = 0.0f;
                    return t.backend->update_geometry(&g);
                  },
                  1},
        StateCase{"GeometryInfiniteWidthUnbound", Stage::kShimOnly,
                  [](T &t, int &, int &) {
                    // Two things are wrong at once, the width and the missing host. The answer 1
                    // instead of 4 fixes the order: the argument is checked before the state.
                    OVRenPyHostGeometryV1 g = kGeometry;
                    g.width = INFINITY;
                    return t.backend->update_geometry(&g);
                  },
                  1},
        StateCase{"AudioPolicyUnbound", Stage::kShimOnly,
                  [](T &t, int &, int &) { return t.backend->configure_audio_policy(0); }, 4},
        StateCase{"AudioPolicyInLoop", Stage::kLoop,
                  [](T &t, int &, int &) { return t.backend->configure_audio_policy(0); }, 4},
        StateCase{"BeginUnconfigured", Stage::kBound, [](T &t, int &, int &) { return t.backend->begin_main_loop(); },
                  4},
        StateCase{"BeginOffMain", Stage::kConfigured,
                  [](T &t, int &, int &) { return T::offMain([&] { return t.backend->begin_main_loop(); }); }, 7},
        StateCase{"BeginTwice", Stage::kLoop, [](T &t, int &, int &) { return t.backend->begin_main_loop(); }, 4},
        StateCase{"BeginAfterEndNeedsPolicyAgain", Stage::kEnded,
                  [](T &t, int &, int &) { return t.backend->begin_main_loop(); }, 4},
        StateCase{"LifecycleUnbound", Stage::kShimOnly,
                  [](T &t, int &, int &) { return t.backend->forward_lifecycle(3, nullptr); }, 4},
        StateCase{"EndPassesTheStatus", Stage::kLoop,
                  [](T &t, int &, int &) { return t.backend->end_main_loop(nullptr, 5); }, 5},
        StateCase{"EndWhenSdlSurvivesItsQuit", Stage::kLoop,
                  [](T &t, int &, int &) {
                    // Makes one Quit fail, so SDL is still up when the loop ends. The caller
                    // passed status 0, yet the answer is 6: the failed shutdown shows through an
                    // otherwise good result.
                    ov_sdl3_fail_next("Quit", 1);
                    return t.backend->end_main_loop(nullptr, 0);
                  },
                  6}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Sdl3HostTest, BeginSetsTheHintsAndEndQuitsSdl) {
  start();
  char value[64];
  ov_sdl3_hint("SDL_AUDIO_DRIVER", value, sizeof value);
  EXPECT_STREQ(value, "aaudio,openslES");
  ov_sdl3_hint("ORVALE_RENPY_HOST_LIFECYCLE", value, sizeof value);
  EXPECT_STREQ(value, "1");
  ASSERT_EQ(backend->end_main_loop(nullptr, 0), OV_RENPY_STATUS_OK);
  EXPECT_EQ(calls({"Quit"}), (Calls{"Quit"}));
  // With no flags SDL returns the mask of everything initialised, so zero means that no subsystem
  // is left.
  EXPECT_EQ(OVRenPySDL3_WasInit(0), 0u);
  // Emptying the log keeps the first Quit out of the last check. The host is still bound, so only
  // the policy and the loop are set up again; the policy can't be skipped, since a begin without
  // it answers 4.
  clearCalls();
  // Nothing left to quit: no second Quit.
  ASSERT_EQ(backend->configure_audio_policy(0), OV_RENPY_STATUS_OK);
  ASSERT_EQ(backend->begin_main_loop(), OV_RENPY_STATUS_OK);
  ASSERT_EQ(backend->end_main_loop(nullptr, 0), OV_RENPY_STATUS_OK);
  EXPECT_TRUE(calls({"Quit"}).empty());
}

// Unbinding zeroes the whole state: an interruption sequence seen before is new again.
TEST_F(Sdl3HostTest, UnbindForgetsEverything) {
  start();
  ASSERT_EQ(lifecycle(OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN, 5), 0);
  // The loop has to end first, because an unbind during it answers 4.
  ASSERT_EQ(backend->end_main_loop(nullptr, 0), OV_RENPY_STATUS_OK);
  ASSERT_EQ(backend->unbind(&host_view), OV_RENPY_STATUS_OK);
  int other = 0;
  ASSERT_EQ(backend->bind(&other), OV_RENPY_STATUS_OK) << "no host is bound any more";
  clearCalls();
  // The same sequence number, 5, as before the unbind. The logged call proves that it was taken as
  // new. Binding is enough for this: neither a policy nor a loop has been set up since.
  ASSERT_EQ(lifecycle(OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN, 5), 0);
  EXPECT_EQ(calls({"OVRenPySetAudioInterrupted"}), (Calls{"OVRenPySetAudioInterrupted 1"}));
}

TEST_F(Sdl3HostTest, StopPushesQuitOnceEventsAreUp) {
  bindShim();
  // SDL's events are not initialised yet, so the stop is answered as a success and nothing is
  // pushed.
  EXPECT_EQ(backend->request_stop(), OV_RENPY_STATUS_OK);
  EXPECT_TRUE(calls({"PushEvent"}).empty());
  // This also empties the event queue and the call log, so the single quit event below can only
  // come from the second request.
  start();
  EXPECT_EQ(backend->request_stop(), OV_RENPY_STATUS_OK);
  const std::vector<SDL_Event> events = takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, static_cast<uint32_t>(SDL_EVENT_QUIT));
}

}  // namespace
}  // namespace sdl3_test

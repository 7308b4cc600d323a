// setAudioVolume and setKeepAudioInBackground reaching SDL 2 and every bound host, the values
// SDL_main applies when it binds a host, and the three questions Java asks about the media host.
#include <SDL.h>
#include <gtest/gtest.h>
#include <ov_platform/sdl2_additions_control.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "testing/bridge_testing.h"
#include "testing/engine_thread_fixture.h"
#include "testing/media_host_testing.h"
#include "testing/native_renpy_calls.h"

namespace {

namespace natives = bridge_test::natives;

constexpr float kInf = std::numeric_limits<float>::infinity();

// What the SDL 3 host's and the SDL 1.2 layer's audio entry points were given, from any thread.
struct HostRecord {
  // Guards both lists, because a Java thread and the binding thread may record at the same moment.
  std::mutex mutex;
  std::vector<float> volumes;
  std::vector<int> keeps;
};
HostRecord g_sdl3;
HostRecord g_sdl1;

// Set on the thread that binds: its calls into the SDL 3 host take a while before they land, as
// a real host's may, so that a Java thread's newer value can land first.
thread_local bool t_slowHostCalls = false;

// The delay comes before the lock. Sleeping with the mutex held would block the other thread's
// record, and a newer value could not land first.
void record(HostRecord &host, float volume) {
  if (t_slowHostCalls) std::this_thread::sleep_for(std::chrono::microseconds(300));
  std::lock_guard<std::mutex> lock(host.mutex);
  host.volumes.push_back(volume);
}
void recordKeep(HostRecord &host, int keep) {
  if (t_slowHostCalls) std::this_thread::sleep_for(std::chrono::microseconds(300));
  std::lock_guard<std::mutex> lock(host.mutex);
  host.keeps.push_back(keep);
}
// Returns a copy made under the lock, so a comparison works on a list that no other thread is
// changing.
std::vector<float> volumes(HostRecord &host) {
  std::lock_guard<std::mutex> lock(host.mutex);
  return host.volumes;
}
std::vector<int> keeps(HostRecord &host) {
  std::lock_guard<std::mutex> lock(host.mutex);
  return host.keeps;
}
void clear(HostRecord &host) {
  std::lock_guard<std::mutex> lock(host.mutex);
  host.volumes.clear();
  host.keeps.clear();
}

// Read afresh whenever the host is asked for its driver, so a test can change the answer while the
// const table stays as it is.
const char *g_sdl3DriverName = "aaudio";

// The entries not set here stay null through the empty braces. The lambdas capture nothing, as
// they must to become plain function pointers, which is why the records are globals.
OVRenPySDL3HostOps makeSdl3Ops() {
  OVRenPySDL3HostOps ops{};
  ops.volume = [](float volume) { record(g_sdl3, volume); };
  ops.keep_audio_in_background = [](int keep) { recordKeep(g_sdl3, keep); };
  ops.audio_driver_name = [] { return g_sdl3DriverName; };
  return ops;
}
const OVRenPySDL3HostOps kSdl3Ops = makeSdl3Ops();

ov_bridge::Sdl1MediaEntryPoints sdl1EntryPoints() {
  ov_bridge::Sdl1MediaEntryPoints entryPoints;
  entryPoints.setWindow = [](ANativeWindow *) {};
  entryPoints.setVolume = [](float volume) { record(g_sdl1, volume); };
  entryPoints.setKeepAudioInBackground = [](int keep) { recordKeep(g_sdl1, keep); };
  return entryPoints;
}

// Takes a new snapshot of the SDL 2 side at each call, so a result kept from before a change does
// not follow it.
OVSDL2AdditionsState sdl2() {
  OVSDL2AdditionsState state{};
  ov_sdl2_additions_state(&state);
  return state;
}

struct VolumeCase {
  const char *name;
  float given;
  float applied;
};
void PrintTo(const VolumeCase &c, std::ostream *os) { *os << c.name; }

// Finite values are clamped to 0 through 1, so -0.5 becomes 0 and 2 becomes 1. Values that are not
// finite become full volume, and that includes minus infinity, which a plain clamp would turn into
// silence. The smallest positive float must arrive as it is, not rounded to 0.
const VolumeCase kVolumeCases[] = {
    {"NaN", std::nanf(""), 1.0f},
    {"PlusInfinity", kInf, 1.0f},
    {"MinusInfinity", -kInf, 1.0f},
    {"BelowZero", -0.5f, 0.0f},
    {"Zero", 0.0f, 0.0f},
    {"Quarter", 0.25f, 0.25f},
    {"One", 1.0f, 1.0f},
    {"AboveOne", 2.0f, 1.0f},
    {"LargestFloat", std::numeric_limits<float>::max(), 1.0f},
    {"SmallestPositive", std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min()},
};

class VolumeTest : public EngineThreadTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeTest, ClampedValueReachesSdl2AndEveryBoundHost) {
  auto session = prepare();
  ASSERT_NE(session, nullptr);
  ov_renpy_bridge_testing_publish_sdl3_host_ops(*session, &kSdl3Ops);
  ov_renpy_bridge_testing_publish_sdl1_entry_points(*session, sdl1EntryPoints());
  // Binding has already sent each host the remembered volume. The lists are emptied after it, so
  // that they hold just the value set below.
  clear(g_sdl3);
  clear(g_sdl1);
  // Sets the call counter back, so the count of 1 below belongs to this one setAudioVolume.
  ov_sdl2_additions_reset();

  natives::setAudioVolume(GetParam().given);
  const float applied = GetParam().applied;
  EXPECT_EQ(sdl2().volume, applied);
  EXPECT_EQ(sdl2().volume_calls, 1u);
  // The Session remembers the clamped value rather than the given one, so a host bound later gets
  // a usable volume too.
  EXPECT_EQ(session->volume.load(), applied);
  EXPECT_EQ(volumes(g_sdl3), std::vector<float>{applied});
  EXPECT_EQ(volumes(g_sdl1), std::vector<float>{applied});
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeTest, ::testing::ValuesIn(kVolumeCases),
                         [](const auto &info) { return std::string(info.param.name); });

using AudioSettings = EngineThreadTest;

// The bridge is loaded but no Session prepared. The -1 still arrives as 0, so the clamping does
// not depend on a Session.
TEST_F(AudioSettings, WithoutASessionOnlySdl2IsTold) {
  bridge_test::loadBridge();
  natives::setAudioVolume(-1.0f);
  natives::setKeepAudioInBackground(true);
  EXPECT_EQ(sdl2().volume, 0.0f);
  EXPECT_EQ(sdl2().keep_in_background, 1);
}

TEST_F(AudioSettings, KeepAudioReachesSdl2AndEveryBoundHost) {
  auto session = prepare();
  ASSERT_NE(session, nullptr);
  ov_renpy_bridge_testing_publish_sdl3_host_ops(*session, &kSdl3Ops);
  ov_renpy_bridge_testing_publish_sdl1_entry_points(*session, sdl1EntryPoints());
  clear(g_sdl3);
  clear(g_sdl1);

  natives::setKeepAudioInBackground(true);
  EXPECT_EQ(sdl2().keep_in_background, 1);
  EXPECT_TRUE(session->keepAudioInBackground.load());
  natives::setKeepAudioInBackground(false);
  EXPECT_EQ(sdl2().keep_in_background, 0);
  EXPECT_FALSE(session->keepAudioInBackground.load());
  // Each change reaches each host once and in order; the list would also show a repeated or
  // missing call, which a last value alone would hide.
  EXPECT_EQ(keeps(g_sdl3), (std::vector<int>{1, 0}));
  EXPECT_EQ(keeps(g_sdl1), (std::vector<int>{1, 0}));
}

// What Java set before SDL_main bound a host reaches the host when it is bound.
TEST_F(AudioSettings, BindingAHostAppliesTheRememberedValues) {
  auto session = prepare();
  ASSERT_NE(session, nullptr);
  natives::setAudioVolume(0.3f);
  natives::setKeepAudioInBackground(true);
  EXPECT_TRUE(volumes(g_sdl3).empty());

  ov_renpy_bridge_testing_publish_sdl3_host_ops(*session, &kSdl3Ops);
  EXPECT_EQ(volumes(g_sdl3), std::vector<float>{0.3f});
  EXPECT_EQ(keeps(g_sdl3), std::vector<int>{1});
  ov_renpy_bridge_testing_publish_sdl1_entry_points(*session, sdl1EntryPoints());
  EXPECT_EQ(volumes(g_sdl1), std::vector<float>{0.3f});
  EXPECT_EQ(keeps(g_sdl1), std::vector<int>{1});

  // SDL 2 already got both values directly from the setters. Resetting it first means that the
  // values checked below can only come from the apply call.
  ov_sdl2_additions_reset();
  ov_renpy_bridge_testing_apply_audio_settings_to_sdl2(*session);
  EXPECT_EQ(sdl2().volume, 0.3f);
  EXPECT_EQ(sdl2().keep_in_background, 1);
}

// A host is told both settings when it is bound even if Java never set them: volume 1 and keep 0.
TEST_F(AudioSettings, UntouchedSettingsBindAsFullVolumeInTheForeground) {
  auto session = prepare();
  ASSERT_NE(session, nullptr);
  ov_renpy_bridge_testing_publish_sdl3_host_ops(*session, &kSdl3Ops);
  EXPECT_EQ(volumes(g_sdl3), std::vector<float>{1.0f});
  EXPECT_EQ(keeps(g_sdl3), std::vector<int>{0});
}

// Java sets values while SDL_main binds: whichever way they interleave, each host ends with the
// last value Java set.
TEST_F(AudioSettings, ValuesSetWhileAHostIsBoundReachIt) {
  constexpr int kRounds = 200;
  constexpr int kValuesPerRound = 8;
  for (int round = 0; round < kRounds; ++round) {
    auto session = prepare();
    ASSERT_NE(session, nullptr);
    clear(g_sdl3);
    clear(g_sdl1);
    std::atomic<bool> go{false};
    // Runs from 0.1 to 0.7, while the values set before it stay between 0 and 0.07, so an older
    // value that wins cannot pass for the last one.
    const float last = static_cast<float>(round % 7 + 1) / 10.0f;
    std::thread java([&] {
      while (!go.load()) std::this_thread::yield();
      // Spread over the binding, which the slow host calls stretch to about a millisecond.
      std::this_thread::sleep_for(std::chrono::microseconds(round % 5 * 100));
      for (int i = 0; i < kValuesPerRound; ++i) natives::setAudioVolume(static_cast<float>(i) / 100.0f);
      natives::setAudioVolume(last);
      natives::setKeepAudioInBackground(round % 2 == 0);
    });
    go.store(true);
    // The flag is thread-local, so the Java thread's calls into the same host stay fast and can
    // overtake the ones made here.
    t_slowHostCalls = true;
    ov_renpy_bridge_testing_publish_sdl3_host_ops(*session, &kSdl3Ops);
    t_slowHostCalls = false;
    ov_renpy_bridge_testing_publish_sdl1_entry_points(*session, sdl1EntryPoints());
    ov_renpy_bridge_testing_apply_audio_settings_to_sdl2(*session);
    // After the join each value Java set has been delivered, so the lists are final when they are
    // read.
    java.join();

    // Calling back on an empty vector is undefined, so the round stops here if the host got
    // nothing.
    ASSERT_FALSE(volumes(g_sdl3).empty());
    EXPECT_EQ(volumes(g_sdl3).back(), last) << "round " << round;
    EXPECT_EQ(volumes(g_sdl1).back(), last) << "round " << round;
    EXPECT_EQ(keeps(g_sdl3).back(), round % 2 == 0 ? 1 : 0) << "round " << round;
    EXPECT_EQ(keeps(g_sdl1).back(), round % 2 == 0 ? 1 : 0) << "round " << round;
    EXPECT_EQ(sdl2().volume, last) << "round " << round;
    EXPECT_EQ(sdl2().keep_in_background, round % 2 == 0 ? 1 : 0) << "round " << round;
    // Ends the round's Session, so that the next round binds its hosts into a new one.
    ov_renpy_bridge_testing_finish_session(session);
  }
}

struct MuteCase {
  const char *name;
  int32_t configFlags;
  bool mute;
};
void PrintTo(const MuteCase &c, std::ostream *os) { *os << c.name; }

class MuteWithSilentModeTest : public EngineThreadTest, public ::testing::WithParamInterface<MuteCase> {};

// The bit meant is the one with value 4, not bit number 4: 5 is 4 plus 1 and mutes, while 511
// without it is 507 and does not.
TEST_P(MuteWithSilentModeTest, AnswersBitFourOfTheCurrentSession) {
  bridge_test::loadBridge();
  // The call is built by hand because the flags have to be given while the Session is prepared.
  bridge_test::PrepareCall call;
  call.roots = bridge_test::rootsBelow(dir_.path());
  call.configFlags = GetParam().configFlags;
  ASSERT_EQ(bridge_test::callPrepare(call), "");
  EXPECT_EQ(natives::isMuteWithSilentModeEnabled(), GetParam().mute);
}

INSTANTIATE_TEST_SUITE_P(Flags, MuteWithSilentModeTest,
                         ::testing::Values(MuteCase{"None", 0, false}, MuteCase{"MuteOnly", 4, true},
                                           MuteCase{"MuteAndAuto", 5, true}, MuteCase{"AllButMute", 511 & ~4, false},
                                           MuteCase{"All", 511, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AudioSettings, MuteWithSilentModeWithoutASessionIsFalse) {
  bridge_test::loadBridge();
  EXPECT_FALSE(natives::isMuteWithSilentModeEnabled());
}

TEST_F(AudioSettings, MuteWithSilentModeOfAnEndedSessionIsFalse) {
  bridge_test::loadBridge();
  bridge_test::PrepareCall call;
  call.roots = bridge_test::rootsBelow(dir_.path());
  // The flag is set, so the false below can only come from the Session having ended.
  call.configFlags = 4;
  ASSERT_EQ(bridge_test::callPrepare(call), "");
  ov_renpy_bridge_testing_finish_session(ov_renpy_bridge_testing_current_session());
  EXPECT_FALSE(natives::isMuteWithSilentModeEnabled());
}

TEST_F(AudioSettings, AbiVersionIsTheRuntimeAbiTheBridgeRequires) {
  bridge_test::loadBridge();
  // Written out as a literal, so a change of the required ABI also has to be made here.
  EXPECT_EQ(natives::abiVersion(), 0x00010012);
}

// Walks through the stages in order: no audio yet, SDL 2 audio running without a Session, then
// with a Session that has no SDL 3 host. The last two must give the same answer.
TEST_F(AudioSettings, AudioDriverNameIsSdl2sOrEmpty) {
  bridge_test::loadBridge();
  EXPECT_EQ(natives::audioDriverName(), std::string()) << "SDL 2 has no audio driver before its audio starts";
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  EXPECT_EQ(natives::audioDriverName(), std::string("dummy"));
  ASSERT_NE(prepare(), nullptr);
  EXPECT_EQ(natives::audioDriverName(), std::string("dummy")) << "no SDL 3 host bound";
  // SDL's subsystems are process-wide, so audio left running would change what a later test in
  // this process sees.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Once a host is bound its own answer is used, and it is asked again each time. A null name from
// the host reaches Java as an empty string.
TEST_F(AudioSettings, AudioDriverNameOfTheSdl3Host) {
  auto session = prepare();
  ASSERT_NE(session, nullptr);
  ov_renpy_bridge_testing_publish_sdl3_host_ops(*session, &kSdl3Ops);
  EXPECT_EQ(natives::audioDriverName(), std::string("aaudio"));
  g_sdl3DriverName = "s\xC3\xA9rie";  // UTF-8 reaches Java as such
  EXPECT_EQ(natives::audioDriverName(), std::string("s\xC3\xA9rie"));
  g_sdl3DriverName = nullptr;
  EXPECT_EQ(natives::audioDriverName(), std::string());
}

}  // namespace

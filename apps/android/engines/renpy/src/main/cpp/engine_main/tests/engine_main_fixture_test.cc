// SDL_main through SdlMainThread on the stand-in substrate: each step's failure, the stop before
// start, the environment it exports, the traceback report and the runtime it cannot free.
#include <android/log.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine_main_support.h"
#include "ov_platform/log_capture.h"
#include "ov_platform/sdl2_additions_control.h"
#include "ov_renpy/runtime_codes.h"
#include "testing/bridge_testing.h"
#include "testing/native_renpy_calls.h"
#include "testing/substrate_testing.h"

namespace {

using namespace engine_main_test;

class EngineMainOnFixture : public testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    useFixtureSubstrate();
    // The log is shared by the whole process; without this, logged() could match a line that an
    // earlier test left behind.
    ov_platform_log_clear();
  }
  std::string root(ov_bridge::RootIndex index) const { return *bridge_test::rootsBelow(dir_.path())[index]; }
  // The shared_ptr lets a test look at the Session after SDL_main has handed it back and it is no
  // longer the current one.
  std::shared_ptr<ov_bridge::Session> prepare(const std::string &setId = ENGINE_FIXTURE_SET_ID) {
    return prepareWithRoots(dir_.path(), setId);
  }
  bridge_test::TempDir dir_;
};

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The full path without a failure: every runtime step is counted exactly once, so a repeated
// create or destroy fails the test just as a skipped one does.
TEST_F(EngineMainOnFixture, ASessionThatFinishesReturnsZeroAndIsHandedBack) {
  auto session = prepare();
  EXPECT_EQ(runSdlMain(), 0);
  EngineFixture &fixture = engineFixture();
  EXPECT_EQ(fixture.bind_calls, 1);
  EXPECT_EQ(fixture.create_calls, 1);
  EXPECT_EQ(fixture.geometry_calls, 1);
  EXPECT_EQ(fixture.start_calls, 1);
  EXPECT_EQ(fixture.runner_calls, 1);
  EXPECT_EQ(fixture.destroy_calls, 1);
  EXPECT_TRUE(session->started.load());
  EXPECT_TRUE(session->completed.load());
  // The pointer is cleared once the runtime is destroyed, so nothing can reach it through a
  // Session that outlives it.
  EXPECT_EQ(session->runtime, nullptr);
  // Handing back takes the Session out of the current slot and keeps the very same object as the
  // last one.
  EXPECT_EQ(ov_renpy_bridge_testing_current_session(), nullptr);
  EXPECT_EQ(ov_renpy_bridge_testing_last_session(), session);
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "SDL_main entered"));
  EXPECT_TRUE(logged(ANDROID_LOG_INFO,
                     "bind_native_module_set(abi=cp312, set=renpy-9.1.0-cp312-android, modules=1) status=0"));
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "runtime->start status=0"));
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "interpreter returned state=6 err=(none)"));
}

TEST_F(EngineMainOnFixture, CreateParametersComeFromTheSession) {
  bridge_test::PrepareCall call;
  call.roots = bridge_test::rootsBelow(dir_.path());
  // The test calls callPrepare itself to set flags, permissions and features, so it makes the root
  // directories first.
  for (const auto &r : *call.roots) mkdir(r->c_str(), 0700);
  call.setId = std::string(ENGINE_FIXTURE_SET_ID);
  call.configFlags = 17;
  call.platformBits = 1;
  call.features = std::string("tts,haptics");
  ASSERT_EQ(bridge_test::callPrepare(call), "");
  // runtimeCreateParams points its strings into the Session; this reference keeps the Session
  // alive after SDL_main has handed it back. It must be taken before the run, since afterwards
  // there is no current Session.
  auto session = ov_renpy_bridge_testing_current_session();

  SdlMainRun run;
  EXPECT_EQ(run.join(), 0);
  const OVRenPyRuntimeCreateParamsV1 &params = engineFixture().create_params;
  // A literal instead of the constant, so a change to the record's size is noticed here.
  EXPECT_EQ(params.size, 120u);
  EXPECT_EQ(params.version, OV_RENPY_RUNTIME_ABI_VERSION);
  EXPECT_EQ(params.game_root, root(ov_bridge::kGameRoot));
  EXPECT_EQ(params.save_root, root(ov_bridge::kSaveRoot));
  EXPECT_EQ(params.renpy_root, root(ov_bridge::kEngineRoot));
  EXPECT_EQ(params.writable_container_root, root(ov_bridge::kWritableContainerRoot));
  EXPECT_EQ(params.cache_root, root(ov_bridge::kCacheRoot));
  EXPECT_EQ(params.log_root, root(ov_bridge::kLogRoot));
  EXPECT_EQ(params.temporary_root, root(ov_bridge::kTemporaryRoot));
  EXPECT_EQ(params.substrate_root, root(ov_bridge::kSubstrateRoot));
  EXPECT_EQ(params.engine_library_root, root(ov_bridge::kEngineLibraryRoot));
  // No window was given, so this is the placeholder's address, which means nothing beyond not
  // being null.
  EXPECT_NE(params.host_view, nullptr);
  EXPECT_EQ(params.configuration_flags, 17u);
  EXPECT_EQ(params.platform_permissions, 1u);
  // The reserved fields are not assigned anywhere in runtimeCreateParams; they are zero because
  // the record is value-initialised.
  EXPECT_EQ(params.reserved0, 0u);
  EXPECT_EQ(params.reserved1, 0u);
  EXPECT_STREQ(params.features, "tts,haptics");
  // A Session without a variant must pass null, not an empty string.
  EXPECT_EQ(params.variant, nullptr);
}

TEST_F(EngineMainOnFixture, WithoutWindowOrStoredGeometryTheDisplayGivesTheGeometry) {
  prepare();
  EXPECT_EQ(runSdlMain(), 0);
  // SDL's video is not initialised here, so the display mode fails: 1280 x 720 at the Java
  // side's 320 dpi.
  const OVRenPyHostGeometryV1 &geometry = engineFixture().geometry;
  EXPECT_EQ(geometry.size, 40u);
  // 320 / 160 gives scale 2, so 1280 x 720 pixels become 640 x 360 logical, and the wider side
  // across gives orientation 4.
  EXPECT_FLOAT_EQ(geometry.scale, 2.0f);
  EXPECT_FLOAT_EQ(geometry.width, 640.0f);
  EXPECT_FLOAT_EQ(geometry.height, 360.0f);
  EXPECT_EQ(geometry.orientation, 4u);
  // The log line shows pixels, not the logical 640 x 360 that the record holds.
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "update_host_geometry(1280x720 scale=2.00) status=0"));
}

TEST_F(EngineMainOnFixture, StoredGeometryIsSentUnchangedAndOneWithScaleZeroIsIgnored) {
  auto session = prepare();
  // Orientation 2 and the non-zero values in the braces are ones geometryForPixels does not
  // produce, so a computed record could not pass for this one.
  OVRenPyHostGeometryV1 stored{40, 400.0f, 300.0f, 1.5f, {1, 2, 3, 4}, 2u, 0u};
  {
    // The mutex covers the geometry and its valid flag together, so a reader cannot see the flag
    // set with a half-written record.
    std::lock_guard<std::mutex> lock(session->geometryMutex);
    session->geometry = stored;
    session->geometryValid = true;
  }
  EXPECT_EQ(runSdlMain(), 0);
  const OVRenPyHostGeometryV1 &sent = engineFixture().geometry;
  EXPECT_EQ(std::memcmp(&sent, &stored, sizeof stored), 0);
  // Logged in pixels: 400 x 1.5 is 600 and 300 x 1.5 is 450.
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "update_host_geometry(600x450 scale=1.50) status=0"));

  auto second = prepare();
  // The valid flag is still set below, which shows that the flag alone is not enough: a zero scale
  // sends SDL_main back to the computed geometry.
  stored.scale = 0.0f;
  {
    std::lock_guard<std::mutex> lock(second->geometryMutex);
    second->geometry = stored;
    second->geometryValid = true;
  }
  EXPECT_EQ(runSdlMain(), 0);
  // 640 is the computed width; the stored record would have given 400.
  EXPECT_FLOAT_EQ(engineFixture().geometry.width, 640.0f);
}

TEST_F(EngineMainOnFixture, TheSdl2PathHandsTheAudioSettingsToSdl) {
  auto session = prepare();
  session->volume.store(0.25f);
  session->keepAudioInBackground.store(true);
  // Clears the counters just before the run, so that the counts below hold only the calls SDL_main
  // makes.
  ov_sdl2_additions_reset();
  EXPECT_EQ(runSdlMain(), 0);
  OVSDL2AdditionsState state;
  ov_sdl2_additions_state(&state);
  // Exactly one call for each setting: the values stored in the Session before SDL_main reach SDL
  // through the SDL 2 branch of bindMediaHost.
  EXPECT_EQ(state.volume_calls, 1u);
  EXPECT_FLOAT_EQ(state.volume, 0.25f);
  EXPECT_EQ(state.keep_calls, 1u);
  EXPECT_EQ(state.keep_in_background, 1);
}

// Failures before create: state 5 with the text, result 1, nothing of the runtime touched.
struct EarlyFailureCase {
  const char *name;
  const char *setId;
  // Slots a row leaves out are null, and the test skips them when it fills the set.
  const char *requirements[3];
  const char *error;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const EarlyFailureCase &row, std::ostream *out) { *out << row.name; }

class EngineMainEarlyFailure : public EngineMainOnFixture, public testing::WithParamInterface<EarlyFailureCase> {};

TEST_P(EngineMainEarlyFailure, ReportsTheTextAndTouchesNoRuntime) {
  const EarlyFailureCase &row = GetParam();
  EngineFixture &fixture = engineFixture();
  // Starts the count again from zero, so the row's tokens replace the fixture's own instead of
  // adding to them.
  fixture.requirement_count = 0;
  for (const char *token : row.requirements) {
    if (token != nullptr) fixture.requirements[fixture.requirement_count++] = token;
  }
  auto session = prepare(row.setId);
  EXPECT_EQ(runSdlMain(), 1);
  EXPECT_EQ(fixture.bind_calls, 0);
  EXPECT_EQ(fixture.create_calls, 0);
  // Nothing was bound, so nothing may be unbound either; an unbind here would have no matching
  // bind.
  EXPECT_EQ(fixture.unbind_calls, 0);
  EXPECT_TRUE(session->completed.load());
  EXPECT_TRUE(logged(ANDROID_LOG_ERROR, std::string("FAILURE: ") + row.error));
  const std::string snapshot = snapshotJson();
  EXPECT_TRUE(contains(snapshot, "\"state\":5")) << snapshot;
  EXPECT_TRUE(contains(snapshot, std::string("\"error\":\"") + row.error + "\"")) << snapshot;
}

// The two host rows count on neither host library being loaded in the test process: the lookup
// does not load one, so it finds nothing and bindMediaHost fails.
INSTANTIATE_TEST_SUITE_P(
    Table, EngineMainEarlyFailure,
    testing::Values(
        EarlyFailureCase{"SetCannotBeResolved", "renpy-9.9.9-cp312-android", {"media-backend-sdl2"},
                         "Native module set descriptor is unavailable."},
        EarlyFailureCase{"Sdl3HostNotLoaded", ENGINE_FIXTURE_SET_ID, {"media-backend-sdl3"},
                         "The selected SDL 3 Android media host is unavailable."},
        // The first host token decides: SDL 1.2 here, and SDL 3 is never looked at.
        EarlyFailureCase{"FirstHostTokenDecides", ENGINE_FIXTURE_SET_ID,
                         {"media-backend-sdl2", "media-backend-sdl1", "media-backend-sdl3"},
                         "The SDL 1.2 Android media host is unavailable."}));

TEST_F(EngineMainOnFixture, ASubstrateThatCannotBeLoadedFailsWithTheLoadersText) {
  ov_renpy_bridge_testing_set_substrate_directory(dir_.path() + "/no-substrate-here");
  auto session = prepare();
  EXPECT_EQ(runSdlMain(), 1);
  const std::string snapshot = snapshotJson();
  EXPECT_TRUE(contains(snapshot, "\"state\":5")) << snapshot;
  // Only the start of the text is compared, because what follows the colon comes from the dynamic
  // loader and differs between systems.
  EXPECT_TRUE(contains(snapshot, "\"error\":\"Failed to load libvn_substrate_cp312.so: ")) << snapshot;
  // A failure this early must still complete the Session, or whoever waits for its end would wait
  // on.
  EXPECT_TRUE(contains(snapshot, "\"completed\":true")) << snapshot;
}

struct CreateFailureCase {
  const char *name;
  // Whether the failing create still hands out a runtime. It is also the number of destroy calls
  // expected, since a runtime that was handed out must be destroyed.
  int answersHandle;
  const char *runtimeError;
  const char *expected;
};
void PrintTo(const CreateFailureCase &row, std::ostream *out) { *out << row.name; }

class EngineMainCreateFailure : public EngineMainOnFixture, public testing::WithParamInterface<CreateFailureCase> {};

TEST_P(EngineMainCreateFailure, UnbindsTheSetAgainAndFails) {
  const CreateFailureCase &row = GetParam();
  EngineFixture &fixture = engineFixture();
  fixture.create_status = OV_RENPY_STATUS_FAILURE;
  fixture.create_answers_handle = row.answersHandle;
  std::snprintf(fixture.error, sizeof fixture.error, "%s", row.runtimeError);
  auto session = prepare();
  EXPECT_EQ(runSdlMain(), 1);
  EXPECT_EQ(fixture.bind_calls, 1);
  EXPECT_EQ(fixture.unbind_calls, 1);
  // Compares the set itself as well as the count, so that unbinding some other set would not pass.
  EXPECT_EQ(fixture.unbound_set, fixture.bound_set);
  EXPECT_EQ(fixture.geometry_calls, 0);
  EXPECT_EQ(fixture.start_calls, 0);
  EXPECT_EQ(fixture.destroy_calls, row.answersHandle);
  EXPECT_EQ(session->runtime, nullptr);
  EXPECT_TRUE(logged(ANDROID_LOG_ERROR, std::string("FAILURE: ") + row.expected));
  EXPECT_TRUE(contains(snapshotJson(), std::string("\"error\":\"") + row.expected + "\""));
}

// The runtime's own text is used only when there is a handle to ask and the text is not empty. The
// first row sets a text that must not appear; it and the last row get the general text with the
// status number.
INSTANTIATE_TEST_SUITE_P(
    Table, EngineMainCreateFailure,
    testing::Values(CreateFailureCase{"NoHandle", 0, "ignored without a handle",
                                      "Failed to create Ren'Py runtime (status=6)."},
                    CreateFailureCase{"HandleWithError", 1, "fixture create refused", "fixture create refused"},
                    CreateFailureCase{"HandleWithoutError", 1, "", "Failed to create Ren'Py runtime (status=6)."}));

// A scale that Java gives before SDL_main and that makes the logical size infinite is never
// stored: the first geometry is computed, and the session starts.
TEST_F(EngineMainOnFixture, ADenormalScaleFromJavaLeavesTheComputedGeometry) {
  prepare();
  // 1.4e-45f is the smallest positive float, so a test for a scale above zero would let it
  // through; 1280 divided by it is about 9e47, past the largest float of about 3.4e38.
  bridge_test::natives::surfaceWithGeometry(nullptr, 1280, 720, 1.4e-45f, 0, 0, 0, 0, 4);
  EXPECT_EQ(runSdlMain(), 0);
  EXPECT_FLOAT_EQ(engineFixture().geometry.scale, 2.0f);
  EXPECT_FLOAT_EQ(engineFixture().geometry.width, 640.0f);
  EXPECT_EQ(engineFixture().start_calls, 1);
}

// Refusals without a text of the runtime's still say what failed.
TEST_F(EngineMainOnFixture, RefusalsWithoutTheRuntimesTextNameWhatFailed) {
  EngineFixture &fixture = engineFixture();
  fixture.geometry_status = OV_RENPY_STATUS_INVALID;
  // An empty text makes SDL_main word the failure itself, with the status number in it.
  fixture.error[0] = '\0';
  auto session = prepare();
  EXPECT_EQ(runSdlMain(), 1);
  EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "FAILURE: Failed to send the surface geometry to the Ren'Py runtime (status=1)."));
  std::lock_guard<std::mutex> lock(session->statusMutex);
  EXPECT_EQ(session->error, "Failed to send the surface geometry to the Ren'Py runtime (status=1).");
}

// Once create has succeeded, each later failure has to pass through destroy, even when start was
// never reached.
TEST_F(EngineMainOnFixture, AGeometryFailureSkipsStartButDestroys) {
  EngineFixture &fixture = engineFixture();
  fixture.geometry_status = OV_RENPY_STATUS_INVALID;
  std::snprintf(fixture.error, sizeof fixture.error, "geometry refused");
  prepare();
  EXPECT_EQ(runSdlMain(), 1);
  EXPECT_EQ(fixture.start_calls, 0);
  EXPECT_EQ(fixture.destroy_calls, 1);
  EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "FAILURE: geometry refused"));
}

TEST_F(EngineMainOnFixture, AStopBeforeStartCreatesAndDestroysWithoutStarting) {
  auto session = prepare();
  // Set directly on the Session before SDL_main runs, so the request is already there when the
  // check before start is made.
  session->exitRequested.store(true);
  EXPECT_EQ(runSdlMain(), 0);
  EngineFixture &fixture = engineFixture();
  EXPECT_EQ(fixture.create_calls, 1);
  EXPECT_EQ(fixture.geometry_calls, 1);
  EXPECT_EQ(fixture.start_calls, 0);
  EXPECT_EQ(fixture.destroy_calls, 1);
  // The line is logged although no interpreter ran; the state is that of a runtime that was
  // created and never started. A stop is not a failure, hence result 0.
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "interpreter returned state=1 err=(none)"));
}

TEST_F(EngineMainOnFixture, ARunnerEndingFailedReturnsOneWithTheRuntimesError) {
  EngineFixture &fixture = engineFixture();
  // Here start itself succeeds and the failure comes from the runner, so the error text has to be
  // fetched from the runtime after the loop and before destroy.
  fixture.runner_final_state = OV_RENPY_STATE_FAILED;
  std::snprintf(fixture.error, sizeof fixture.error, "engine raised");
  prepare();
  EXPECT_EQ(runSdlMain(), 1);
  EXPECT_TRUE(logged(ANDROID_LOG_INFO, "interpreter returned state=5 err=engine raised"));
  EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "FAILURE: engine raised"));
}

TEST_F(EngineMainOnFixture, MultipersistentDirectoryIsCreatedAndExported) {
  // A value that is already set must be replaced, not kept, or the game would write outside the
  // Session's save root.
  setenv("RENPY_MULTIPERSISTENT", "/somewhere/else", 1);
  prepare();
  EXPECT_EQ(runSdlMain(), 0);
  const std::string expected = root(ov_bridge::kSaveRoot) + "/.renpy-multipersistent";
  ASSERT_NE(getenv("RENPY_MULTIPERSISTENT"), nullptr);
  EXPECT_EQ(std::string(getenv("RENPY_MULTIPERSISTENT")), expected);
  struct stat status;
  ASSERT_EQ(stat(expected.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // The mask drops the file type bits, leaving the permissions: access for the owner alone.
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  // An existing directory is fine for the next session.
  prepare();
  EXPECT_EQ(runSdlMain(), 0);
}

// Holds the phrase "an uncaught exception occurred", which marks a traceback as reportable, and a
// second line that tests look for in the snapshot's log.
constexpr char kTraceback[] = "I'm sorry, but an uncaught exception occurred.\n\nWhile running game code:\n";
constexpr char kUncaughtText[] = "Ren'Py reported an uncaught script exception. See traceback in logs.";

class EngineMainTraceback : public EngineMainOnFixture, public testing::WithParamInterface<ov_bridge::RootIndex> {};

TEST_P(EngineMainTraceback, AFileWrittenDuringTheSessionIsReportedOnce) {
  const std::string path = root(GetParam()) + "/traceback.txt";
  EngineFixture &fixture = engineFixture();
  // The fixture gets a bare pointer, so path must stay alive until SDL_main has returned.
  fixture.runner_traceback_path = path.c_str();
  fixture.runner_traceback_text = kTraceback;
  prepare();
  // The runner itself ends well; the traceback file alone turns the result into 1.
  EXPECT_EQ(runSdlMain(), 1);
  std::string snapshot = snapshotJson();
  EXPECT_TRUE(contains(snapshot, std::string("\"error\":\"") + kUncaughtText + "\"")) << snapshot;
  // The doubled backslashes match the newlines as JSON escapes them in the snapshot.
  EXPECT_TRUE(contains(snapshot, "an uncaught exception occurred.\\n\\nWhile running game code:\\n")) << snapshot;

  // The same file, unchanged, in the next session of the process: not reported again.
  fixture.runner_traceback_path = nullptr;
  prepare();
  // The file is still in the test's directory with the same inode, size and modification time, so
  // it counts as left over.
  EXPECT_EQ(runSdlMain(), 0);
  snapshot = snapshotJson();
  EXPECT_FALSE(contains(snapshot, kUncaughtText)) << snapshot;
  EXPECT_FALSE(contains(snapshot, "While running game code")) << snapshot;
}

// Runs the test once for each root that can hold a traceback; the function at the end gives the
// runs readable names instead of numbers.
INSTANTIATE_TEST_SUITE_P(Roots, EngineMainTraceback, testing::Values(ov_bridge::kLogRoot, ov_bridge::kSaveRoot),
                         [](const testing::TestParamInfo<ov_bridge::RootIndex> &info) {
                           return info.param == ov_bridge::kLogRoot ? std::string("LogRoot") : std::string("SaveRoot");
                         });

TEST_F(EngineMainOnFixture, ATracebackWithoutThePhraseOrFromBeforeIsNotReported) {
  prepare();
  // Has the phrase but is older than the run, while the file the runner writes below is new but
  // lacks the phrase. Each meets only one of the two conditions for a report.
  writeFile(root(ov_bridge::kSaveRoot) + "/traceback.txt", kTraceback);  // there before SDL_main
  const std::string logPath = root(ov_bridge::kLogRoot) + "/traceback.txt";
  EngineFixture &fixture = engineFixture();
  fixture.runner_traceback_path = logPath.c_str();
  fixture.runner_traceback_text = "A traceback of something else.\n";
  EXPECT_EQ(runSdlMain(), 0);
  EXPECT_FALSE(contains(snapshotJson(), kUncaughtText));
}

TEST_F(EngineMainOnFixture, AnEarlierFailureKeepsItsTextButTheTracebackIsStillLogged) {
  const std::string path = root(ov_bridge::kLogRoot) + "/traceback.txt";
  EngineFixture &fixture = engineFixture();
  fixture.runner_final_state = OV_RENPY_STATE_FAILED;
  std::snprintf(fixture.error, sizeof fixture.error, "engine raised");
  fixture.runner_traceback_path = path.c_str();
  fixture.runner_traceback_text = kTraceback;
  prepare();
  EXPECT_EQ(runSdlMain(), 1);
  // The first failure keeps the error field; the traceback's text is added to the log without
  // replacing it.
  const std::string snapshot = snapshotJson();
  EXPECT_TRUE(contains(snapshot, "\"error\":\"engine raised\"")) << snapshot;
  EXPECT_TRUE(contains(snapshot, "While running game code")) << snapshot;
}

TEST_F(EngineMainOnFixture, ARuntimeThatDestroyCannotFreeHasItsErrorLogged) {
  EngineFixture &fixture = engineFixture();
  fixture.free_fails = 1;
  std::snprintf(fixture.error, sizeof fixture.error, "selected media backend teardown failed (4)");
  auto session = prepare();
  // The session itself ended well, so a runtime that cannot be freed is logged as an error but
  // does not change the result.
  EXPECT_EQ(runSdlMain(), 0);
  EXPECT_TRUE(logged(ANDROID_LOG_ERROR,
                     "runtime->destroy could not free the runtime: selected media backend teardown failed (4)"));
  EXPECT_TRUE(contains(snapshotJson(), "runtime->destroy could not free the runtime"));
}

TEST_F(EngineMainOnFixture, AFreedRuntimeLogsNoDestroyError) {
  prepare();
  EXPECT_EQ(runSdlMain(), 0);
  // The counterpart of the test above: goes through every error line, since the message could
  // carry any text after its fixed part.
  for (const std::string &line : loggedTexts(ANDROID_LOG_ERROR)) {
    EXPECT_FALSE(contains(line, "could not free")) << line;
  }
}

TEST_F(EngineMainOnFixture, NoPreparedSessionWithinTheWaitReturnsTwo) {
  // Sets the waits for this test, so that the run without a prepared Session ends in the timeout
  // instead of holding up the suite.
  ov_renpy_bridge_testing_set_waits(5.0, 0.2);
  EXPECT_EQ(runSdlMain(), 2);
  EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "SDL_main: timed out waiting for NativeRenPy.prepare()"));
  // A prepare after that stays current and unstarted.
  auto session = prepare();
  // The SDL_main that timed out is gone, so a late prepare is left untouched for the next one to
  // pick up.
  EXPECT_EQ(ov_renpy_bridge_testing_current_session(), session);
  EXPECT_FALSE(session->started.load());
}

TEST_F(EngineMainOnFixture, SdlMainMayStartBeforePrepare) {
  // SDL_main starts on its own thread here and waits; the prepare that follows is what lets it go
  // on.
  SdlMainRun run;
  auto session = prepare();
  EXPECT_EQ(run.join(), 0);
  EXPECT_TRUE(session->completed.load());
}

// The activity re-created while its old SDL thread still runs SDL_main: the second call leaves at
// once and the first goes on with its Session as if nothing happened.
TEST_F(EngineMainOnFixture, ASecondSdlMainWhileOneRunsReturnsAtOnceAndLeavesTheFirstAlone) {
  SdlMainRun first;
  // Waits up to 6000 x 10 ms, one minute, for the first run to enter. Without this the second call
  // could get in first, and the two would swap roles.
  for (int i = 0; i < 6000 && !logged(ANDROID_LOG_INFO, "SDL_main entered"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(logged(ANDROID_LOG_INFO, "SDL_main entered"));
  // The first run is still waiting for a Session at this point, so the second is refused for the
  // running SDL_main and not for a missing prepare.
  EXPECT_EQ(runSdlMain(), 1);
  EXPECT_TRUE(logged(ANDROID_LOG_ERROR, "SDL_main: another SDL_main is still running"));

  auto session = prepare();
  EXPECT_EQ(first.join(), 0);
  EXPECT_TRUE(session->completed.load());
  // One runner and one destroy in total: the refused call did not reach the runtime.
  EXPECT_EQ(engineFixture().runner_calls, 1);
  EXPECT_EQ(engineFixture().destroy_calls, 1);
  EXPECT_EQ(ov_renpy_bridge_testing_last_session(), session);
  ov_renpy_bridge_testing_set_waits(5.0, 0.2);
  // Result 2 instead of 1 shows that the mark of a running SDL_main was cleared when the first one
  // returned.
  EXPECT_EQ(runSdlMain(), 2) << "once the first has returned, SDL_main runs again (and waits for a prepare)";
}

}  // namespace

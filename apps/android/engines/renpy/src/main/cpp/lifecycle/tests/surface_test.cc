// surface and surfaceWithGeometry: the window hand-over between Java, the SDL 1.2 layer and the
// engine thread with every reference released in the end, and the geometry the runtime gets.
#include <gtest/gtest.h>
#include <ov_platform/native_window_control.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "ov_jvm/jvm_harness.h"
#include "testing/bridge_testing.h"
#include "testing/engine_thread_fixture.h"
#include "testing/media_host_testing.h"
#include "testing/native_renpy_calls.h"

namespace {

namespace natives = bridge_test::natives;
using bridge_test::RecordingRuntime;

constexpr float kInf = std::numeric_limits<float>::infinity();

// A Java surface for the length of a test.
class JavaSurface {
 public:
  // The wrapped reference must be a global one, because the destructor hands it to deleteGlobal.
  // Copying is deleted below so that it is freed exactly once.
  JavaSurface(int width, int height) : ref_(natives::newSurface(width, height)) {}
  ~JavaSurface() { natives::deleteGlobal(ref_); }
  JavaSurface(const JavaSurface &) = delete;
  JavaSurface &operator=(const JavaSurface &) = delete;
  jobject get() const { return ref_; }
  // The window is looked up by the surface's id on every call instead of being remembered, so the
  // result becomes null once the last reference is gone. Tests use that to see a release, and have
  // to take the pointer earlier if they need it later.
  ANativeWindow *window() const { return ov_platform_native_window_find(surfaceId()); }
  int32_t references() const { return ov_platform_native_window_refcount(window()); }

 private:
  int64_t surfaceId() const {
    // The id sits in a long field of the Java object, hence the signature J. The class reference
    // is local and goes when this function returns.
    JNIEnv *env = ov::jvm::env();
    ov::jvm::LocalRef<jclass> type(env, env->GetObjectClass(ref_));
    return env->GetLongField(ref_, env->GetFieldID(type, "id", "J"));
  }
  jobject ref_;
};

// The SDL 1.2 layer's window entry point, called on the Java thread.
std::mutex g_sdl1Mutex;
// Entries add up in call order. One test alone records here, so its expected lists begin with the
// very first call.
std::vector<ANativeWindow *> g_sdl1Windows;
void recordSdl1Window(ANativeWindow *window) {
  std::lock_guard<std::mutex> lock(g_sdl1Mutex);
  g_sdl1Windows.push_back(window);
}
std::vector<ANativeWindow *> sdl1Windows() {
  std::lock_guard<std::mutex> lock(g_sdl1Mutex);
  // The copy is made while the lock is held, so callers can compare it without locking.
  return g_sdl1Windows;
}

using SurfaceNatives = EngineThreadTest;

// Follows the first window's count through a whole hand-over: 1 after the surface call, 2 once the
// engine thread has taken it, 1 when Java's side moves on, and 0 when the engine thread swaps too.
TEST_F(SurfaceNatives, WindowsAreSwappedAndEveryReferenceIsReleased) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  JavaSurface first(640, 480);
  JavaSurface second(800, 600);

  natives::surface(first.get(), 640, 480, 4);
  ANativeWindow *firstWindow = first.window();
  ASSERT_NE(firstWindow, nullptr);
  EXPECT_EQ(first.references(), 1) << "Java's side holds one reference, shared with the queued task";
  EXPECT_EQ(session->window, nullptr) << "the engine thread has not taken it yet";
  // Queued tasks run only at this point, which is what lets the test look at the state between the
  // Java call and the engine's turn.
  runEngineTasks();
  EXPECT_EQ(session->window, firstWindow);
  EXPECT_EQ(first.references(), 2) << "the latest surface and the engine thread";

  // The engine thread still draws on the first window here, so its reference must outlast this
  // call and be dropped by the queued task.
  natives::surface(second.get(), 800, 600, 4);
  EXPECT_EQ(first.references(), 1) << "Java's side moved to the second surface";
  runEngineTasks();
  EXPECT_EQ(session->window, second.window());
  EXPECT_EQ(first.window(), nullptr) << "the first window is gone";
  EXPECT_EQ(second.references(), 2);

  // A null surface clears both holders in turn: Java's side in the call, the engine thread in its
  // task. A live count of zero then shows that no path kept an extra reference.
  natives::surface(nullptr, 0, 0, 0);
  runEngineTasks();
  EXPECT_EQ(session->window, nullptr);
  EXPECT_EQ(ov_platform_native_window_live_count(), 0u);

  std::vector<OVRenPyHostGeometryV1> sent;
  for (const auto &call : RecordingRuntime::calls("update_host_geometry")) sent.push_back(call.geometry);
  ASSERT_EQ(sent.size(), 2u) << "no geometry for the 0 x 0 surface";
  EXPECT_EQ(sent[0].width, 640.0f);
  EXPECT_EQ(sent[1].height, 600.0f);
}

// The second hand-over must not add to the count. If the engine thread took a further reference
// without dropping its old one, the count would be 3 instead of 2.
TEST_F(SurfaceNatives, TheSameSurfaceAgainKeepsOneEngineReference) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  JavaSurface surface(320, 240);
  natives::surface(surface.get(), 320, 240, 4);
  runEngineTasks();
  // Only the last argument, the orientation, differs from the first call. The window stays the
  // same and a geometry is still due.
  natives::surface(surface.get(), 320, 240, 1);
  runEngineTasks();
  EXPECT_EQ(session->window, surface.window());
  EXPECT_EQ(surface.references(), 2);
  EXPECT_EQ(RecordingRuntime::calls("update_host_geometry").size(), 2u) << "the geometry is sent each time";
  natives::surface(nullptr, 0, 0, 0);
  runEngineTasks();
  EXPECT_EQ(ov_platform_native_window_live_count(), 0u);
}

// Three tasks wait before the first one runs. Whatever each of them does with its own window, the
// first two must have lost every reference by the end, so one live window remains.
TEST_F(SurfaceNatives, SurfacesQueuedInARowEndWithTheLatest) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  JavaSurface first(10, 10), second(20, 20), third(30, 30);
  natives::surface(first.get(), 10, 10, 4);
  natives::surface(second.get(), 20, 20, 4);
  natives::surface(third.get(), 30, 30, 4);
  runEngineTasks();
  EXPECT_EQ(session->window, third.window());
  EXPECT_EQ(ov_platform_native_window_live_count(), 1u);
  natives::surface(nullptr, 0, 0, 0);
  runEngineTasks();
  EXPECT_EQ(ov_platform_native_window_live_count(), 0u);
}

// With the bridge loaded but no session prepared, nothing can own the window. The count is read
// without running engine tasks, so the release has to happen inside the surface call.
TEST_F(SurfaceNatives, WithoutASessionTheWindowIsReleasedAtOnce) {
  bridge_test::loadBridge();
  JavaSurface surface(100, 100);
  natives::surface(surface.get(), 100, 100, 4);
  EXPECT_EQ(ov_platform_native_window_live_count(), 0u);
}

// The Session's destructor releases what the engine thread and Java's side still hold.
TEST_F(SurfaceNatives, TheEndedSessionReleasesItsWindowsWhenItGoes) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  JavaSurface surface(100, 100);
  natives::surface(surface.get(), 100, 100, 4);
  runEngineTasks();
  ASSERT_EQ(surface.references(), 2);

  ov_renpy_bridge_testing_finish_session(session);
  // The test's own pointer has to go first, or it would keep the Session alive and hide who else
  // holds it.
  session.reset();
  EXPECT_EQ(surface.references(), 2) << "the last Session is kept for snapshot";
  // Preparing anew drops the bridge's pointer to the old Session, whose destructor then gives up
  // both references, one for each side.
  ASSERT_NE(prepare(), nullptr) << "a new Session replaces the last one";
  EXPECT_EQ(ov_platform_native_window_live_count(), 0u);
}

// Queued surface tasks that find no runtime leave the engine's window alone and drop their
// references.
TEST_F(SurfaceNatives, BeforeTheRuntimeOnlyJavaSideKeepsTheWindow) {
  // This session is prepared without a runtime, so the task queued below has nobody to hand the
  // window to.
  auto session = prepare();
  ASSERT_NE(session, nullptr);
  JavaSurface surface(100, 100);
  natives::surface(surface.get(), 100, 100, 4);
  runEngineTasks();
  EXPECT_EQ(session->window, nullptr);
  EXPECT_EQ(surface.references(), 1);
  {
    // pendingWindow is Java's side of the hand-over and is read under mediaMutex. The inner scope
    // ends that lock before geometryMutex is taken, so the test never holds both.
    std::lock_guard<std::mutex> lock(session->mediaMutex);
    EXPECT_EQ(session->pendingWindow.get(), surface.window());
  }
  std::lock_guard<std::mutex> lock(session->geometryMutex);
  EXPECT_TRUE(session->geometryValid) << "kept for SDL_main's first geometry";
}

TEST_F(SurfaceNatives, TheSdl1LayerGetsEveryWindowOnTheJavaThread) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  JavaSurface first(100, 100), second(200, 200);
  // This surface arrives before the SDL 1.2 entry points exist, so its window can reach them only
  // through the publishing call below.
  natives::surface(first.get(), 100, 100, 4);

  ov_bridge::Sdl1MediaEntryPoints sdl1;
  sdl1.setWindow = recordSdl1Window;
  ov_renpy_bridge_testing_publish_sdl1_entry_points(*session, sdl1);
  EXPECT_EQ(sdl1Windows(), std::vector<ANativeWindow *>{first.window()}) << "binding hands over the latest";

  natives::surface(second.get(), 200, 200, 4);
  natives::surface(nullptr, 0, 0, 0);
  // No engine task has run yet, so the calls were made directly from surface. The comparison must
  // also stay ahead of runEngineTasks: the queued tasks still keep both windows alive, and
  // window() would return null for them afterwards.
  EXPECT_EQ(sdl1Windows(), (std::vector<ANativeWindow *>{first.window(), second.window(), nullptr}));
  runEngineTasks();
  EXPECT_EQ(ov_platform_native_window_live_count(), 0u);
}

// One call of surfaceWithGeometry and the record it must produce. In expected, the leading 40 is
// the size field and the trailing 0 the reserved one.
struct GeometryCase {
  const char *name;
  int width, height;
  float scale;
  float insets[4];
  int orientation;
  OVRenPyHostGeometryV1 expected;
};
// gtest picks this overload for failure messages, which then show the case's name instead of its
// raw bytes.
void PrintTo(const GeometryCase &c, std::ostream *os) { *os << c.name; }

// A finite positive scale divides the pixel size, as in 1080 / 2.5 = 432 and 1920 / 2.5 = 768,
// while insets pass undivided. Any other scale here becomes 1. Negative, infinite and NaN insets
// become 0 one by one, leaving good neighbours such as 7 alone. The thirds are compared exactly,
// so the code must divide once in float; multiplying by a rounded reciprocal could differ in the
// last bit.
const GeometryCase kGeometryCases[] = {
    {"Plain", 1080, 1920, 1.0f, {0, 0, 0, 0}, 1, {40, 1080.0f, 1920.0f, 1.0f, {0, 0, 0, 0}, 1, 0}},
    {"ScaleDividesTheSize",
     1080,
     1920,
     2.5f,
     {24, 0, 12.5f, 48},
     4,
     {40, 432.0f, 768.0f, 2.5f, {24, 0, 12.5f, 48}, 4, 0}},
    {"SingleFloatDivision",
     1081,
     1921,
     3.0f,
     {0, 0, 0, 0},
     2,
     {40, 1081.0f / 3.0f, 1921.0f / 3.0f, 3.0f, {0, 0, 0, 0}, 2, 0}},
    {"NaNScaleAndBadInsets",
     1000,
     500,
     std::nanf(""),
     {-3, kInf, std::nanf(""), 7},
     3,
     {40, 1000.0f, 500.0f, 1.0f, {0, 0, 0, 7}, 3, 0}},
    {"InfiniteScale",
     1000,
     500,
     kInf,
     {-kInf, -0.0f, 1e-6f, 0},
     4,
     {40, 1000.0f, 500.0f, 1.0f, {0, 0, 1e-6f, 0}, 4, 0}},
    {"NegativeScale", 1000, 500, -2.0f, {0, 0, 0, 0}, 4, {40, 1000.0f, 500.0f, 1.0f, {0, 0, 0, 0}, 4, 0}},
    {"ZeroScale", 1000, 500, 0.0f, {0, 0, 0, 0}, 4, {40, 1000.0f, 500.0f, 1.0f, {0, 0, 0, 0}, 4, 0}},
    {"TinyScale", 2, 2, 0.5f, {0, 0, 0, 0}, 4, {40, 4.0f, 4.0f, 0.5f, {0, 0, 0, 0}, 4, 0}},
    {"OrientationPassesUnread",
     100,
     100,
     1.0f,
     {0, 0, 0, 0},
     -7,
     {40, 100.0f, 100.0f, 1.0f, {0, 0, 0, 0}, static_cast<uint32_t>(-7), 0}},
};

// The fixture is already a gtest Test, so parameters come from WithParamInterface; TestWithParam
// would bring in a second Test base.
class GeometryTest : public EngineThreadTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryTest, RuntimeAndSessionGetTheSanitisedGeometry) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  const GeometryCase &c = GetParam();
  // The surface is null but has a size, which shows that the geometry does not depend on there
  // being a window.
  natives::surfaceWithGeometry(nullptr, c.width, c.height, c.scale, c.insets[0], c.insets[1], c.insets[2], c.insets[3],
                               c.orientation);
  runEngineTasks();
  const auto calls = RecordingRuntime::calls("update_host_geometry");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].runtime, RecordingRuntime::handle());
  const OVRenPyHostGeometryV1 &sent = calls[0].geometry;
  EXPECT_EQ(sent.size, c.expected.size);
  EXPECT_EQ(sent.width, c.expected.width);
  EXPECT_EQ(sent.height, c.expected.height);
  EXPECT_EQ(sent.scale, c.expected.scale);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sent.insets[i], c.expected.insets[i]) << "inset " << i;
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is checked apart. It matters for the
    // -0.0 inset, which must come out as plain zero.
    EXPECT_FALSE(std::signbit(sent.insets[i])) << "inset " << i;
  }
  EXPECT_EQ(sent.orientation, c.expected.orientation);
  EXPECT_EQ(sent.reserved, 0u);

  std::lock_guard<std::mutex> lock(session->geometryMutex);
  EXPECT_TRUE(session->geometryValid);
  // Comparing bytes holds the stored copy to the very bits that were sent, including the sign of
  // zeros.
  EXPECT_EQ(std::memcmp(&session->geometry, &sent, sizeof sent), 0);
}

// The case name becomes part of the test name, so it must be unique in the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Geometries, GeometryTest, ::testing::ValuesIn(kGeometryCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The shorter native has no scale or inset arguments, so the record must carry the neutral values
// 1 and 0, with the orientation passed on.
TEST_F(SurfaceNatives, PlainSurfaceSendsScaleOneAndNoInsets) {
  ASSERT_NE(prepareWithRuntime(), nullptr);
  natives::surface(nullptr, 1280, 720, 4);
  runEngineTasks();
  const auto calls = RecordingRuntime::calls("update_host_geometry");
  ASSERT_EQ(calls.size(), 1u);
  const OVRenPyHostGeometryV1 expected{40, 1280.0f, 720.0f, 1.0f, {0, 0, 0, 0}, 4, 0};
  EXPECT_EQ(std::memcmp(&calls[0].geometry, &expected, sizeof expected), 0);
}

struct SizelessCase {
  const char *name;
  int width, height;
};
void PrintTo(const SizelessCase &c, std::ostream *os) { *os << c.name; }

class SizelessSurfaceTest : public EngineThreadTest, public ::testing::WithParamInterface<SizelessCase> {};

TEST_P(SizelessSurfaceTest, NeitherStoresNorSendsAGeometry) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  // The scale of 2 is a usable one, so the size alone can be the reason for dropping the geometry.
  natives::surfaceWithGeometry(nullptr, GetParam().width, GetParam().height, 2.0f, 0, 0, 0, 0, 4);
  runEngineTasks();
  EXPECT_TRUE(RecordingRuntime::calls("update_host_geometry").empty());
  std::lock_guard<std::mutex> lock(session->geometryMutex);
  EXPECT_FALSE(session->geometryValid);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizelessSurfaceTest,
                         ::testing::Values(SizelessCase{"ZeroByZero", 0, 0}, SizelessCase{"ZeroWidth", 0, 720},
                                           SizelessCase{"ZeroHeight", 1280, 0},
                                           SizelessCase{"NegativeWidth", -1280, 720},
                                           SizelessCase{"NegativeHeight", 1280, -720}),
                         [](const auto &info) { return std::string(info.param.name); });

// Sizes the runtime could not use: a scale so small that the logical size is infinite, or pixel
// sizes that do not fit an int on the way back. Neither kept nor sent.
struct UnusableCase {
  const char *name;
  int width, height;
  float scale;
};
void PrintTo(const UnusableCase &c, std::ostream *os) { *os << c.name; }

class UnusableGeometryTest : public EngineThreadTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableGeometryTest, NeitherStoresNorSendsAGeometry) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  const UnusableCase &c = GetParam();
  natives::surfaceWithGeometry(nullptr, c.width, c.height, c.scale, 0, 0, 0, 0, 4);
  runEngineTasks();
  EXPECT_TRUE(RecordingRuntime::calls("update_host_geometry").empty());
  std::lock_guard<std::mutex> lock(session->geometryMutex);
  EXPECT_FALSE(session->geometryValid);
}

// With the two tiny scales the quotient passes the float maximum of about 3.4e38: 1000 / 1e-37 is
// 1e40, which becomes infinity. The largest int, 2147483647, rounds to 2147483648 as a float, one
// more than an int can hold.
INSTANTIATE_TEST_SUITE_P(
    Sizes, UnusableGeometryTest,
    ::testing::Values(UnusableCase{"DenormalScale", 1280, 720, 1.4e-45f},
                      UnusableCase{"ScaleOverflowingTheLogicalSize", 1000, 1000, 1e-37f},
                      UnusableCase{"HugePixelWidth", std::numeric_limits<int>::max(), 720, 1.0f},
                      UnusableCase{"HugePixelHeight", 720, std::numeric_limits<int>::max(), 1.0f}),
    [](const auto &info) { return std::string(info.param.name); });

// A later surface without a size leaves the last good geometry for SDL_main.
TEST_F(SurfaceNatives, TheLastGeometryWithASizeIsKept) {
  auto session = prepare();
  ASSERT_NE(session, nullptr);
  // No engine task is run in this test, so the geometry must be stored by the surface call itself.
  // The second call must leave both the values and the valid flag untouched.
  natives::surface(nullptr, 1280, 720, 4);
  natives::surface(nullptr, 0, 0, 0);
  std::lock_guard<std::mutex> lock(session->geometryMutex);
  EXPECT_TRUE(session->geometryValid);
  EXPECT_EQ(session->geometry.width, 1280.0f);
  EXPECT_EQ(session->geometry.height, 720.0f);
}

}  // namespace

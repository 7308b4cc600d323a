// The layer's window, geometry and EGL on the window and EGL stand-ins (real GLES contexts on
// Mesa's surfaceless display). Each case runs in its own process (the window state is
// process-wide, the GL state belongs to the one engine thread).
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "host_queue_drain.h"
#include "ov_platform/egl_window_control.h"
#include "ov_platform/log_capture.h"
#include "ov_platform/native_window_control.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// A view is known by its address here, so a distinct non-null pointer is enough; the test about
// another view passes the address of a local int and is refused.
int g_view_token;
void *const kView = &g_view_token;

// Width and height are multiplied by scale to get pixels. The first inset gets a value other than
// 0 so that a test can see it survive the copy.
OVRenPyHostGeometryV1 Geometry(float width, float height, float scale, uint32_t orientation = 1) {
  OVRenPyHostGeometryV1 g{};
  g.size = OV_RENPY_HOST_GEOMETRY_SIZE;
  g.width = width;
  g.height = height;
  g.scale = scale;
  g.insets[0] = 1.5f;
  g.orientation = orientation;
  return g;
}

// Hands back the record and, through the pointer, the result code, since several tests check both.
// The size must be filled in before the call: a record that says 43 is refused.
HostGeometry Copy(int *result) {
  HostGeometry out{};
  out.size = OV_SDL1_HOST_GEOMETRY_SIZE;
  *result = OVRenPySDL1HostCopyGeometry(&out);
  return out;
}

// The first member is the size of the record; a request that says 39 is refused.
HostGLRequest DefaultRequest() {
  // What the video driver asks with the core's default attributes.
  return HostGLRequest{40, 2, 3, 3, 2, 8, 16, 0, 1, 1};
}

// Lifecycle records the queue holds (the gate must be open).
std::vector<uint32_t> QueuedLifecycles() {
  std::vector<uint32_t> types;
  // Records of other types are taken out and thrown away too, so a call whose result is ignored
  // serves to empty the queue.
  for (const HostEvent &e : DrainHostEvents()) {
    if (e.type == OV_SDL1_EVENT_LIFECYCLE) types.push_back(e.lifecycle_type);
  }
  return types;
}

class HostWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ov_platform_log_set_stderr_echo(0);
    // The gate opens before the view is set, so surface changes that a test provokes are queued
    // and can be read back.
    ASSERT_EQ(OVRenPySDL1HostBeginMainLoop(), 0);
    ASSERT_EQ(OVRenPySDL1HostSetView(kView), 0);
  }
  void TearDown() override {
    // Runs after tests that have already destroyed the context, so destroying has to tolerate
    // repetition. The null argument clears the bound view whichever it is, and with it the host's
    // hold on the window.
    OVRenPySDL1HostDestroyGL();
    OVRenPySDL1HostClearView(nullptr);
  }
  // The returned window carries a reference that belongs to the test, which must release it; the
  // host takes its own in SetWindow.
  ANativeWindow *NewWindow(int64_t id, int32_t w, int32_t h) {
    return ov_platform_native_window_acquire_for_surface(id, w, h);
  }
};

TEST_F(HostWindow, HoldsOneReferenceToTheCurrentWindowAndTheSurfacePinsAReplacedOne) {
  ANativeWindow *first = NewWindow(1, 64, 48);
  OVAndroidSDL1SetWindow(first);
  // One reference is the test's and one the host's.
  EXPECT_EQ(ov_platform_native_window_refcount(first), 2);
  OVAndroidSDL1SetWindow(first);
  EXPECT_EQ(ov_platform_native_window_refcount(first), 2) << "the same window is not acquired twice";
  HostGLRequest request = DefaultRequest();
  ASSERT_EQ(OVRenPySDL1HostCreateGL(&request), 0);
  EXPECT_EQ(ov_platform_egl_window_surfaces(), 1);

  ANativeWindow *second = NewWindow(2, 64, 48);
  OVAndroidSDL1SetWindow(second);
  // From here on the test must not release this window again: its own reference is gone, and the
  // two that remain are given up by the swap below.
  ANativeWindow_release(first);  // Java lets go of the old surface
  EXPECT_EQ(ov_platform_native_window_refcount(first), 2) << "the GL state and its surface still hold it";
  // Setting a window leaves the EGL surface alone. The swap moves the surface over to the new
  // window and lets go of the old one, and this frame already lands in the second window.
  ASSERT_EQ(OVRenPySDL1HostSwapGLBuffers(), 0);
  EXPECT_EQ(ov_platform_native_window_refcount(first), 0) << "released once the surface moved on";
  EXPECT_EQ(ov_platform_egl_swaps(second), 1);
  // One of the three is the test's own; clearing the window and destroying the context give back
  // the other two.
  EXPECT_EQ(ov_platform_native_window_refcount(second), 3);

  OVAndroidSDL1SetWindow(nullptr);
  OVRenPySDL1HostDestroyGL();
  EXPECT_EQ(ov_platform_native_window_refcount(second), 1);
  EXPECT_EQ(ov_platform_egl_window_surfaces(), 0);
  ANativeWindow_release(second);
  // No window may be left alive at this point, which catches a leaked reference on either window.
  EXPECT_EQ(ov_platform_native_window_live_count(), 0u);
}

TEST_F(HostWindow, RotationForwardsOneSurfaceChange) {
  ANativeWindow *window = NewWindow(1, 1080, 2400);
  OVAndroidSDL1SetWindow(window);
  EXPECT_TRUE(QueuedLifecycles().empty()) << "the first size after the view is set is not a change";
  // The window object stays the same and just its size changes, so the host learns of it by the
  // next SetWindow. A third call with equal size queues nothing.
  ov_platform_native_window_set_size(window, 2400, 1080);
  OVAndroidSDL1SetWindow(window);
  EXPECT_EQ(QueuedLifecycles(), std::vector<uint32_t>{OV_RENPY_LIFECYCLE_SURFACE_CHANGED});
  OVAndroidSDL1SetWindow(window);
  EXPECT_TRUE(QueuedLifecycles().empty());
  int result = -1;
  HostGeometry g = Copy(&result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(g.pixel_width, 2400);
  EXPECT_EQ(g.pixel_height, 1080);
  EXPECT_FLOAT_EQ(g.width, 2400.0f) << "scale 1 when none was stored";
  ANativeWindow_release(window);
}

TEST_F(HostWindow, ZeroSizedWindowLeavesTheSizeUnknown) {
  ANativeWindow *window = NewWindow(1, 0, 0);
  OVAndroidSDL1SetWindow(window);
  int result = -1;
  Copy(&result);
  // A size of 0 by 0 counts as no size at all, and with no stored geometry to fall back on the
  // copy answers 3.
  EXPECT_EQ(result, 3);
  EXPECT_TRUE(QueuedLifecycles().empty());
  ANativeWindow_release(window);
}

// Each refused row spoils a single value: scale, width and height must be finite and above 0. A
// refusal returns 1.
TEST_F(HostWindow, GeometryRefusalsAndOrientation) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char *name;
    OVRenPyHostGeometryV1 geometry;
  } refused[] = {
      {"scale 0", Geometry(800, 600, 0)},       {"scale NaN", Geometry(800, 600, nan)},
      {"scale infinite", Geometry(800, 600, inf)}, {"width 0", Geometry(0, 600, 2)},
      {"width -1", Geometry(-1, 600, 2)},        {"height NaN", Geometry(800, nan, 2)},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OVRenPySDL1HostUpdateGeometry(&c.geometry), 1);
  }
  OVRenPyHostGeometryV1 short_record = Geometry(800, 600, 2);
  short_record.size = 31;
  EXPECT_EQ(OVRenPySDL1HostUpdateGeometry(&short_record), 1);
  EXPECT_EQ(OVRenPySDL1HostUpdateGeometry(nullptr), 1);

  // The orientation is given as 4 here and as 9 in the next record, whose declared size of 36 ends
  // before that member. The copy further down must report 4, so bytes beyond the declared size are
  // not to be read.
  OVRenPyHostGeometryV1 first = Geometry(400.25f, 300, 2, 4);
  ASSERT_EQ(OVRenPySDL1HostUpdateGeometry(&first), 0);
  OVRenPyHostGeometryV1 without_orientation = Geometry(400.25f, 300, 2, 9);
  without_orientation.size = 36;
  ASSERT_EQ(OVRenPySDL1HostUpdateGeometry(&without_orientation), 0);
  OVAndroidSDL1WakeVideo();
  // Null clears the view whatever it was. Setting it anew starts the size history over, so the
  // update that follows is a first size and queues no change.
  OVRenPySDL1HostClearView(nullptr);  // no view: the copy does not wait for a window
  ASSERT_EQ(OVRenPySDL1HostSetView(kView), 0);
  ASSERT_EQ(OVRenPySDL1HostUpdateGeometry(&without_orientation), 0);
  EXPECT_TRUE(QueuedLifecycles().empty()) << "the first size after the view is set is not a change";
  ASSERT_EQ(OVRenPySDL1HostClearView(kView), 0);
  // Geometry survives only while a view is bound, so store it again and copy without a view.
  ASSERT_EQ(OVRenPySDL1HostUpdateGeometry(&first), 0);
  ASSERT_EQ(OVRenPySDL1HostUpdateGeometry(&without_orientation), 0);
  int result = -1;
  HostGeometry g = Copy(&result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(g.orientation, 4u) << "a 36-byte record keeps the previous orientation";
  // 400.25 * 2 is 800.5 and rounds up to 801, where cutting it off would give 800; 300 * 2 is
  // exactly 600.
  EXPECT_EQ(g.pixel_width, 801) << "halves round away from zero";
  EXPECT_EQ(g.pixel_height, 600);
  EXPECT_FLOAT_EQ(g.insets[0], 1.5f);
  HostGeometry small{};
  small.size = 43;
  EXPECT_EQ(OVRenPySDL1HostCopyGeometry(&small), 1);
}

// The fixture has bound a view but no window, which is the case in which a copy waits. When the
// time is up it falls back on the stored geometry: 320 * 1 pixels.
TEST_F(HostWindow, CopyWaitsForAWindowAboutAQuarterSecond) {
  OVRenPyHostGeometryV1 g = Geometry(320, 240, 1);
  ASSERT_EQ(OVRenPySDL1HostUpdateGeometry(&g), 0);
  const Clock::time_point start = Clock::now();
  int result = -1;
  HostGeometry copy = Copy(&result);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(copy.pixel_width, 320);
  // The bound lies a few milliseconds below a quarter second to allow for timer slack. There is no
  // upper bound, since a loaded machine may take longer.
  EXPECT_GE(waited, std::chrono::milliseconds(245));

  // A window arriving meanwhile is the one reported. How soon it ends the wait is a figure of the
  // layer's benchmark (BM_WindowEndsGeometryWait), not a bound here.
  ANativeWindow *window = NewWindow(1, 640, 480);
  std::thread java([window] {
    // 20 ms is far inside the wait, so the window arrives while the copy is still blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    OVAndroidSDL1SetWindow(window);
  });
  copy = Copy(&result);
  java.join();
  EXPECT_EQ(result, 0);
  // The window's real size wins over the 320 by 240 that is still stored.
  EXPECT_EQ(copy.pixel_width, 640);
  EXPECT_EQ(copy.pixel_height, 480);
  ANativeWindow_release(window);
}

TEST_F(HostWindow, ClearingAnotherViewChangesNothing) {
  int other;
  ANativeWindow *window = NewWindow(1, 64, 48);
  OVAndroidSDL1SetWindow(window);
  // The address of a local int is a view that was never bound, so the call is refused with 4 and
  // the window keeps both references.
  EXPECT_EQ(OVRenPySDL1HostClearView(&other), 4);
  EXPECT_EQ(ov_platform_native_window_refcount(window), 2);
  EXPECT_EQ(OVRenPySDL1HostSetView(nullptr), 1);
  EXPECT_EQ(OVRenPySDL1HostClearView(nullptr), 0);
  // Clearing with null succeeded and dropped the host's reference, leaving the test's.
  EXPECT_EQ(ov_platform_native_window_refcount(window), 1);
  int result = -1;
  Copy(&result);
  EXPECT_EQ(result, 3) << "the geometry is cleared with the view";
  ANativeWindow_release(window);
}

TEST_F(HostWindow, SwapRendersIntoTheWindowAndReportsTheViewport) {
  // Statics, because the callbacks are function pointers and their lambdas cannot capture.
  static std::vector<std::vector<int>> viewports;
  static int serviced = 0;
  OVAndroidSDL1HostCallbacks callbacks{};
  callbacks.service = [] { ++serviced; };
  callbacks.frame_viewport = [](int w, int h, const int32_t v[4]) { viewports.push_back({w, h, v[2], v[3]}); };
  OVAndroidSDL1BindCallbacks(&callbacks);
  ANativeWindow *window = NewWindow(1, 32, 16);
  OVAndroidSDL1SetWindow(window);
  HostGLRequest request = DefaultRequest();
  ASSERT_EQ(OVRenPySDL1HostCreateGL(&request), 0);
  EXPECT_EQ(OVRenPySDL1HostHasGL(), 1);
  ov_platform_egl_capture_frames(1);
  glViewport(0, 0, 32, 16);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(OVRenPySDL1HostSwapGLBuffers(), 0);
  int32_t w = 0, h = 0;
  // 32 * 16 pixels at 4 bytes each. The clear to red makes the first bytes 255 and 0, which would
  // fail for an untouched frame or swapped channels.
  std::vector<uint8_t> rgba(32 * 16 * 4);
  ASSERT_EQ(ov_platform_egl_last_frame(window, &w, &h, rgba.data(), rgba.size()), 0);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 16);
  EXPECT_EQ(rgba[0], 255);
  EXPECT_EQ(rgba[1], 0);
  ASSERT_EQ(viewports.size(), 1u);
  // The expected row is the window's 32 by 16 followed by the width and height of the viewport set
  // through glViewport; the callback leaves out its origin.
  EXPECT_EQ(viewports[0], (std::vector<int>{32, 16, 32, 16}));
  EXPECT_GE(serviced, 1);
  int32_t format = 0;
  ASSERT_EQ(ov_platform_native_window_buffers_geometry(window, nullptr, nullptr, &format), 0);
  EXPECT_EQ(format, WINDOW_FORMAT_RGBA_8888) << "the config's visual id";
  ANativeWindow_release(window);
}

TEST_F(HostWindow, WithoutAWindowTheContextDrawsIntoThePbuffer) {
  HostGLRequest request = DefaultRequest();
  ASSERT_EQ(OVRenPySDL1HostCreateGL(&request), 0);
  // A context is current although no window surface exists, so GL calls work before Java has
  // delivered a window.
  EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_EQ(ov_platform_egl_window_surfaces(), 0);
  EXPECT_EQ(OVRenPySDL1HostMakeGLCurrent(), 0);
  HostGLRequest short_request = request;
  short_request.size = 39;
  EXPECT_EQ(OVRenPySDL1HostCreateGL(&short_request), 1);
  EXPECT_EQ(OVRenPySDL1HostCreateGL(nullptr), 1);
  OVRenPySDL1HostDestroyGL();
  EXPECT_EQ(OVRenPySDL1HostHasGL(), 0);
}

// EGL frees a thread's state when the thread ends unless it is released first; an engine thread
// that is still ending when the process exits then has it freed twice (once by libEGL's teardown).
TEST_F(HostWindow, DestroyingTheContextReleasesTheThreadsEglState) {
  ANativeWindow *window = NewWindow(1, 16, 16);
  OVAndroidSDL1SetWindow(window);
  HostGLRequest request = DefaultRequest();
  ASSERT_EQ(OVRenPySDL1HostCreateGL(&request), 0);
  ASSERT_EQ(OVRenPySDL1HostMakeGLCurrent(), 0);
  // The one thread is the test's own, which plays the engine thread here.
  EXPECT_EQ(ov_platform_egl_threads_holding_state(), 1);
  OVRenPySDL1HostDestroyGL();
  EXPECT_EQ(ov_platform_egl_threads_holding_state(), 0);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  ANativeWindow_release(window);
}

TEST_F(HostWindow, SwapWhilePausedWaitsUntilWokenOrUnpaused) {
  ANativeWindow *window = NewWindow(1, 16, 16);
  // The window is present throughout, so in this test the waiting is due to the pause and not to a
  // missing surface.
  OVAndroidSDL1SetWindow(window);
  HostGLRequest request = DefaultRequest();
  ASSERT_EQ(OVRenPySDL1HostCreateGL(&request), 0);
  ASSERT_EQ(OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_PAUSE, nullptr), 0);
  // The pause itself raised the wake flag: the first swap consumes it and draws nothing.
  EXPECT_EQ(OVRenPySDL1HostSwapGLBuffers(), 0);
  EXPECT_EQ(ov_platform_egl_swaps(window), 0);

  // The wait is over when Java wakes the engine (a queued task): nothing is swapped.
  std::atomic<bool> returned{false};
  std::thread wake([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A swap that did not wait would have set the flag well before the 50 ms are over.
    EXPECT_FALSE(returned.load()) << "the swap waits while paused";
    OVAndroidSDL1WakeVideo();
  });
  // Being woken while still paused returns 0 without a frame, so the caller can do its queued work
  // and call again.
  EXPECT_EQ(OVRenPySDL1HostSwapGLBuffers(), 0);
  returned = true;
  wake.join();
  EXPECT_EQ(ov_platform_egl_swaps(window), 0);

  // Resuming with the window present ends the wait and swaps.
  std::thread resume([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_RESUME, nullptr);
  });
  EXPECT_EQ(OVRenPySDL1HostSwapGLBuffers(), 0);
  resume.join();
  // The first frame ever shown in this test: the two earlier swaps returned 0 as well, so the
  // result alone does not tell whether something was presented.
  EXPECT_EQ(ov_platform_egl_swaps(window), 1);

  // A quit lifts the rendering pause.
  ASSERT_EQ(OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_PAUSE, nullptr), 0);
  // No resume follows the second pause. The swap must nevertheless go through at once, taking the
  // count from 1 to 2.
  ASSERT_EQ(OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_TERMINATE, nullptr), 0);
  ASSERT_EQ(OVRenPySDL1HostSwapGLBuffers(), 0);
  EXPECT_EQ(ov_platform_egl_swaps(window), 2);
  ANativeWindow_release(window);
}

TEST_F(HostWindow, StopRequestEndsASwapWaitingForAWindow) {
  HostGLRequest request = DefaultRequest();
  ASSERT_EQ(OVRenPySDL1HostCreateGL(&request), 0);
  std::thread stop([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    OVRenPySDL1HostRequestStop();
  });
  // No window was ever set, so there is nothing to present to. The stop request from the other
  // thread lets the call return 0 instead of keeping the engine from seeing the quit.
  EXPECT_EQ(OVRenPySDL1HostSwapGLBuffers(), 0);
  stop.join();
}

TEST_F(HostWindow, ALostWindowDropsTheFrameAndANewWindowGetsTheNextOne) {
  ANativeWindow *first = NewWindow(1, 16, 16);
  OVAndroidSDL1SetWindow(first);
  HostGLRequest request = DefaultRequest();
  ASSERT_EQ(OVRenPySDL1HostCreateGL(&request), 0);
  ov_platform_egl_fail(OV_PLATFORM_EGL_SWAP_BUFFERS, EGL_BAD_NATIVE_WINDOW, 1);
  // Losing the window is not an error for the caller: the frame is dropped and the result is 0.
  EXPECT_EQ(OVRenPySDL1HostSwapGLBuffers(), 0);
  EXPECT_EQ(ov_platform_egl_window_surfaces(), 0) << "the surface was dropped";
  // The surface gave up its reference, while the host still holds the window it was told about,
  // next to the test's own reference.
  EXPECT_EQ(ov_platform_native_window_refcount(first), 2);
  ANativeWindow *second = NewWindow(2, 16, 16);
  OVAndroidSDL1SetWindow(second);
  EXPECT_EQ(OVRenPySDL1HostSwapGLBuffers(), 0);
  // The swap that failed is not counted, so the first window has shown nothing; the frame after it
  // goes to the second.
  EXPECT_EQ(ov_platform_egl_swaps(first), 0);
  EXPECT_EQ(ov_platform_egl_swaps(second), 1);
  ANativeWindow_release(first);
  ANativeWindow_release(second);
}

TEST_F(HostWindow, LostContextIsRecreatedOnceAndAsksForAReload) {
  ANativeWindow *window = NewWindow(1, 16, 16);
  OVAndroidSDL1SetWindow(window);
  HostGLRequest request = DefaultRequest();
  ASSERT_EQ(OVRenPySDL1HostCreateGL(&request), 0);
  // Called to empty the queue, so that the one surface change found later comes from the recovery
  // and not from setting up.
  QueuedLifecycles();
  ov_platform_log_clear();
  ov_platform_egl_fail(OV_PLATFORM_EGL_SWAP_BUFFERS, EGL_CONTEXT_LOST, 1);
  EXPECT_EQ(OVRenPySDL1HostSwapGLBuffers(), 0);
  EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
  // One creation from CreateGL and one from the recovery.
  EXPECT_EQ(ov_platform_egl_calls(OV_PLATFORM_EGL_CREATE_CONTEXT), 2);
  int warnings = 0;
  for (const auto &line : ov_platform::CapturedLogs()) {
    // Priority 5 is a warning in Android's log levels, and 6, looked for below, is an error.
    if (line.tag == "RenPySDL1" && line.priority == 5 &&
        line.text == "EGL_CONTEXT_LOST; recreating EGL context and signaling texture reload") {
      ++warnings;
    }
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(QueuedLifecycles(), std::vector<uint32_t>{OV_RENPY_LIFECYCLE_SURFACE_CHANGED});
  EXPECT_EQ(OVRenPySDL1HostSwapGLBuffers(), 0);
  // The count is 1 after two swaps: the frame during which the context was lost was not shown.
  EXPECT_EQ(ov_platform_egl_swaps(window), 1) << "the new context renders into the window";

  // A context that cannot be recreated fails the swap, with the setup error logged.
  ov_platform_egl_fail(OV_PLATFORM_EGL_SWAP_BUFFERS, EGL_CONTEXT_LOST, 1);
  // Armed together with the loss, so that the recovery itself fails. The swap then returns 3 and
  // no context is left.
  ov_platform_egl_fail(OV_PLATFORM_EGL_CREATE_CONTEXT, EGL_BAD_ALLOC, 1);
  EXPECT_EQ(OVRenPySDL1HostSwapGLBuffers(), 3);
  EXPECT_EQ(OVRenPySDL1HostHasGL(), 0);
  bool setup_error = false;
  for (const auto &line : ov_platform::CapturedLogs()) {
    // rfind with position 0 tests for a prefix, so the error code after "0x" may be any; the |=
    // keeps a hit from an earlier line.
    setup_error |= line.priority == 6 && line.text.rfind("EGL setup failed (0x", 0) == 0;
  }
  EXPECT_TRUE(setup_error);
  ANativeWindow_release(window);
}

// A context lost again each time it was recreated (here: every time the bridge's tasks have run)
// does not keep the swap recovering for ever.
TEST_F(HostWindow, RepeatedContextLossEndsTheSwap) {
  OVAndroidSDL1HostCallbacks callbacks{};
  callbacks.service = [] {
    // Taking the context away forces the host to make it current again, and the armed failure
    // turns that call into a new loss.
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    ov_platform_egl_fail(OV_PLATFORM_EGL_MAKE_CURRENT, EGL_CONTEXT_LOST, 1);
  };
  ANativeWindow *window = NewWindow(1, 16, 16);
  OVAndroidSDL1SetWindow(window);
  HostGLRequest request = DefaultRequest();
  ASSERT_EQ(OVRenPySDL1HostCreateGL(&request), 0);
  ov_platform_log_clear();
  // Bound after the context was created, so that the sabotage starts with the swap and setting up
  // stays undisturbed.
  OVAndroidSDL1BindCallbacks(&callbacks);
  EXPECT_EQ(OVRenPySDL1HostSwapGLBuffers(), 3);
  // Unbound at once, so that teardown does not run the sabotage again.
  OVAndroidSDL1BindCallbacks(nullptr);
  int recoveries = 0;
  // Each comparison adds 0 or 1, so the sum is the number of recovery warnings. Two are expected
  // before the swap gives up with 3, with no frame shown.
  for (const auto &line : ov_platform::CapturedLogs()) recoveries += line.text.rfind("EGL_CONTEXT_LOST", 0) == 0;
  EXPECT_EQ(recoveries, 2);
  EXPECT_EQ(ov_platform_egl_swaps(window), 0);
  ANativeWindow_release(window);
}

TEST_F(HostWindow, LostContextAtMakeCurrentIsRecovered) {
  HostGLRequest request = DefaultRequest();
  ASSERT_EQ(OVRenPySDL1HostCreateGL(&request), 0);
  // The context is detached first, so that making it current again is real work and reaches the
  // armed failure.
  ASSERT_TRUE(eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
  ov_platform_egl_fail(OV_PLATFORM_EGL_MAKE_CURRENT, EGL_CONTEXT_LOST, 1);
  EXPECT_EQ(OVRenPySDL1HostMakeGLCurrent(), 0);
  EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
  // A recovery outside a swap asks for the reload as well, because a new context starts without
  // the old one's textures.
  EXPECT_EQ(QueuedLifecycles(), std::vector<uint32_t>{OV_RENPY_LIFECYCLE_SURFACE_CHANGED});
  ov_platform_egl_fail(OV_PLATFORM_EGL_MAKE_CURRENT, EGL_BAD_ACCESS, 1);
  ASSERT_TRUE(eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
  EXPECT_EQ(OVRenPySDL1HostMakeGLCurrent(), 3) << "other errors are not recovered";
}

// Uses no fixture and creates no context, so both calls must answer 3 from the initial state.
TEST(HostWindowGL, SwapAndMakeCurrentWithoutAContextFail) {
  EXPECT_EQ(OVRenPySDL1HostSwapGLBuffers(), 3);
  EXPECT_EQ(OVRenPySDL1HostMakeGLCurrent(), 3);
}

// Names from GLES and from EGL itself both resolve. Null and unknown names give null, so a caller
// can test the result for a missing function.
TEST(HostWindowGL, ResolvesGLSymbols) {
  EXPECT_EQ(OVRenPySDL1HostResolveGLSymbol(nullptr), nullptr);
  EXPECT_NE(OVRenPySDL1HostResolveGLSymbol("glClear"), nullptr);
  EXPECT_NE(OVRenPySDL1HostResolveGLSymbol("eglSwapBuffers"), nullptr);
  EXPECT_EQ(OVRenPySDL1HostResolveGLSymbol("ovNoSuchFunction"), nullptr);
}

}  // namespace

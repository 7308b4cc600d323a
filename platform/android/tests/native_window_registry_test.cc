// The native window stand-in without a JVM: one window per surface id, counted references,
// resizes, buffer geometry, and faults on windows that are not live.
#include <android/native_window.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ov_platform/native_window_control.h"

namespace {

// The surface id alone picks the window: a repeated acquire returns the same pointer and adds one
// reference, just as ANativeWindow_acquire does on the pointer itself.
TEST(NativeWindowTest, EachAcquireOfASurfaceAddsAReferenceToItsOneWindow) {
  ANativeWindow *first = ov_platform_native_window_acquire_for_surface(1, 1280, 720);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ov_platform_native_window_refcount(first), 1);
  EXPECT_EQ(ov_platform_native_window_acquire_for_surface(1, 1280, 720), first);
  EXPECT_EQ(ov_platform_native_window_refcount(first), 2);
  ANativeWindow_acquire(first);
  EXPECT_EQ(ov_platform_native_window_refcount(first), 3);

  ANativeWindow *other = ov_platform_native_window_acquire_for_surface(2, 640, 480);
  EXPECT_NE(other, first);
  // Counts windows, not references: first has three references but counts once. The exact figure
  // needs a process in which no other window is live.
  EXPECT_EQ(ov_platform_native_window_live_count(), 2u);
  EXPECT_EQ(ov_platform_native_window_find(1), first);
  EXPECT_EQ(ov_platform_native_window_find(3), nullptr);
  EXPECT_EQ(ANativeWindow_getWidth(first), 1280);
  EXPECT_EQ(ANativeWindow_getHeight(first), 720);
  EXPECT_EQ(ANativeWindow_getFormat(first), WINDOW_FORMAT_RGBA_8888);
  EXPECT_EQ(ANativeWindow_getWidth(other), 640);
}

TEST(NativeWindowTest, TheLastReleaseFreesTheWindowAndTheSurfaceStartsAfresh) {
  ANativeWindow *window = ov_platform_native_window_acquire_for_surface(7, 100, 50);
  // The result is not kept because it is the same window; the call only adds the second reference
  // that the first release below takes away.
  ov_platform_native_window_acquire_for_surface(7, 100, 50);
  ANativeWindow_release(window);
  EXPECT_EQ(ov_platform_native_window_refcount(window), 1);
  EXPECT_EQ(ov_platform_native_window_live_count(), 1u);
  ANativeWindow_release(window);
  // Asking for the count of a freed window answers 0, whereas acquiring or releasing it aborts.
  EXPECT_EQ(ov_platform_native_window_refcount(window), 0);
  EXPECT_EQ(ov_platform_native_window_live_count(), 0u);
  EXPECT_EQ(ov_platform_native_window_find(7), nullptr);

  // The id is free again, so this acquire creates a window with the new size, 300 wide instead of
  // 100. The pointers are not compared, since a new window may get the old address.
  ANativeWindow *again = ov_platform_native_window_acquire_for_surface(7, 300, 200);
  EXPECT_EQ(ov_platform_native_window_refcount(again), 1);
  EXPECT_EQ(ANativeWindow_getWidth(again), 300);
}

TEST(NativeWindowTest, AResizeIsSeenByEveryHolderAndLaterAcquiresKeepIt) {
  ANativeWindow *window = ov_platform_native_window_acquire_for_surface(3, 1280, 720);
  ASSERT_EQ(ov_platform_native_window_set_size(window, 720, 1280), 0);
  EXPECT_EQ(ANativeWindow_getWidth(window), 720);
  EXPECT_EQ(ANativeWindow_getHeight(window), 1280);
  // The size passed here is used only when the window is created, so asking for 1280x720 again
  // does not undo the resize to 720x1280.
  EXPECT_EQ(ov_platform_native_window_acquire_for_surface(3, 1280, 720), window);
  EXPECT_EQ(ANativeWindow_getWidth(window), 720);

  // Two releases match the two acquires of surface 3; after them the window is gone and a resize
  // answers -1.
  ANativeWindow_release(window);
  ANativeWindow_release(window);
  EXPECT_EQ(ov_platform_native_window_set_size(window, 1, 1), -1);
}

TEST(NativeWindowTest, BuffersGeometryOverridesSizeAndFormatOnlyWhenValid) {
  ANativeWindow *window = ov_platform_native_window_acquire_for_surface(4, 800, 600);
  int32_t width = -1, height = -1, format = -1;
  // Until a geometry has been set there is none to report, so the query fails.
  EXPECT_EQ(ov_platform_native_window_buffers_geometry(window, &width, &height, &format), -1);

  struct Case {
    const char *name;
    int32_t width, height, format;
    int32_t result, shown_width, shown_height, shown_format;
  } const cases[] = {
      {"visual id only", 0, 0, WINDOW_FORMAT_RGB_565, 0, 800, 600, WINDOW_FORMAT_RGB_565},
      {"explicit size", 320, 240, 0, 0, 320, 240, WINDOW_FORMAT_RGBA_8888},
      {"back to the window's size", 0, 0, 0, 0, 800, 600, WINDOW_FORMAT_RGBA_8888},
      {"only width 0", 0, 240, 0, -22, 800, 600, WINDOW_FORMAT_RGBA_8888},
      {"negative width", -1, 240, 0, -22, 800, 600, WINDOW_FORMAT_RGBA_8888},
      {"negative format", 0, 0, -4, -22, 800, 600, WINDOW_FORMAT_RGBA_8888},
  };
  // The rows run in order on one window. An accepted call replaces the whole geometry: format 0 in
  // the second row returns to RGBA_8888 instead of keeping RGB_565. A refused call changes
  // nothing, so the last three rows still show the 800x600 restored by the third. Width and height
  // must be both zero or both positive.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ANativeWindow_setBuffersGeometry(window, c.width, c.height, c.format), c.result);
    EXPECT_EQ(ANativeWindow_getWidth(window), c.shown_width);
    EXPECT_EQ(ANativeWindow_getHeight(window), c.shown_height);
    EXPECT_EQ(ANativeWindow_getFormat(window), c.shown_format);
  }
  // The query gives the geometry as it was set, with zeros for "use the window's own", while the
  // getters above resolve those zeros to 800, 600 and RGBA_8888.
  ASSERT_EQ(ov_platform_native_window_buffers_geometry(window, &width, &height, &format), 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(format, 0);
}

TEST(NativeWindowTest, AnInjectedGeometryFailureKeepsThePreviousGeometry) {
  ANativeWindow *window = ov_platform_native_window_acquire_for_surface(5, 800, 600);
  ASSERT_EQ(ANativeWindow_setBuffersGeometry(window, 0, 0, WINDOW_FORMAT_RGBX_8888), 0);
  // While this is on, even a valid call is refused, and the format set before it must survive.
  ov_platform_native_window_fail_set_buffers_geometry(1);
  EXPECT_EQ(ANativeWindow_setBuffersGeometry(window, 0, 0, WINDOW_FORMAT_RGB_565), -22);
  EXPECT_EQ(ANativeWindow_getFormat(window), WINDOW_FORMAT_RGBX_8888);
  ov_platform_native_window_fail_set_buffers_geometry(0);
  EXPECT_EQ(ANativeWindow_setBuffersGeometry(window, 0, 0, WINDOW_FORMAT_RGB_565), 0);
  EXPECT_EQ(ANativeWindow_getFormat(window), WINDOW_FORMAT_RGB_565);
}

TEST(NativeWindowTest, ConcurrentAcquireAndReleaseBalance) {
  ANativeWindow *held = ov_platform_native_window_acquire_for_surface(9, 10, 10);
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, giving each thread a private surface from 100 to 107, while all of
    // them contend for surface 9.
    threads.emplace_back([t] {
      for (int i = 0; i < kRounds; ++i) {
        // Surface 9 stays alive through the test's own reference; surface 100 + t is created and
        // freed again in every round.
        ANativeWindow *shared = ov_platform_native_window_acquire_for_surface(9, 10, 10);
        ANativeWindow *own = ov_platform_native_window_acquire_for_surface(100 + t, 10, 10);
        ANativeWindow_acquire(shared);
        ANativeWindow_release(own);
        // Two releases for shared, one for the acquire by surface and one for the acquire by
        // pointer, so a round leaves its count as it was.
        ANativeWindow_release(shared);
        ANativeWindow_release(shared);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  // After 8 * 2000 balanced rounds only the reference taken at the start is left. A lost update
  // would show here as another count.
  EXPECT_EQ(ov_platform_native_window_refcount(held), 1);
  EXPECT_EQ(ov_platform_native_window_live_count(), 1u);
  ANativeWindow_release(held);
  EXPECT_EQ(ov_platform_native_window_live_count(), 0u);
}

using NativeWindowDeathTest = ::testing::Test;

// EXPECT_DEATH runs its statement in a child process, so each abort ends only that child and the
// next check starts from the same released window. The .* in the patterns stands for however the
// pointer is printed. A null pointer is reported the same way as a freed window.
TEST_F(NativeWindowDeathTest, CallsOnWindowsThatAreNotLiveAbort) {
  ANativeWindow *window = ov_platform_native_window_acquire_for_surface(11, 10, 10);
  ANativeWindow_release(window);
  EXPECT_DEATH(ANativeWindow_release(window), "ANativeWindow_release: .* is not a live ANativeWindow");
  EXPECT_DEATH(ANativeWindow_acquire(window), "ANativeWindow_acquire: .* is not a live ANativeWindow");
  EXPECT_DEATH(ANativeWindow_getWidth(window), "ANativeWindow_getWidth: .* is not a live ANativeWindow");
  EXPECT_DEATH(ANativeWindow_acquire(nullptr), "ANativeWindow_acquire: .* is not a live ANativeWindow");
}

}  // namespace

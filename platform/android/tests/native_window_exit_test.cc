// The native window stand-in while the process exits: a thread that outlives main (an engine
// thread still in its session) keeps using its window during the exit handlers. The library is
// opened after an exit handler is registered, so that the handler runs after the library's own
// teardown at exit, as a late session thread's calls do.
#include <android/native_window.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

struct WindowCalls {
  ANativeWindow *(*acquireForSurface)(int64_t, int32_t, int32_t);
  int32_t (*width)(ANativeWindow *);
  int32_t (*refcount)(const ANativeWindow *);
  void (*release)(ANativeWindow *);
  size_t (*liveCount)();
};
WindowCalls g_calls;
ANativeWindow *g_window = nullptr;

template <typename Fn>
void bind(void *library, Fn &slot, const char *name) {
  slot = reinterpret_cast<Fn>(dlsym(library, name));
  if (slot == nullptr) _exit(10);
}

// What the late thread does: read the window, take and drop a second window, let its own go.
void useTheWindowAtExit() {
  if (g_calls.width(g_window) != 640 || g_calls.refcount(g_window) != 1) _exit(11);
  ANativeWindow *other = g_calls.acquireForSurface(9, 320, 200);
  if (other == nullptr || other == g_window || g_calls.liveCount() != 2) _exit(12);
  g_calls.release(other);
  g_calls.release(g_window);
  if (g_calls.liveCount() != 0) _exit(13);
  _exit(0);
}

void exitWhileAWindowIsHeld() {
  std::atexit(useTheWindowAtExit);
  void *library = dlopen(OV_ANDROID_PLATFORM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) _exit(14);
  bind(library, g_calls.acquireForSurface, "ov_platform_native_window_acquire_for_surface");
  bind(library, g_calls.width, "ANativeWindow_getWidth");
  bind(library, g_calls.refcount, "ov_platform_native_window_refcount");
  bind(library, g_calls.release, "ANativeWindow_release");
  bind(library, g_calls.liveCount, "ov_platform_native_window_live_count");
  g_window = g_calls.acquireForSurface(4, 640, 480);
  if (g_window == nullptr) _exit(15);
  std::exit(1);  // the handler ends the process with its own verdict
}

TEST(NativeWindowAtExitTest, AWindowHeldPastMainStaysUsableWhileTheProcessExits) {
  EXPECT_EXIT(exitWhileAWindowIsHeld(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The EGL stand-in while the process exits: an engine thread that outlives main still swaps and
// destroys its window surface during the exit handlers. The library is opened after an exit
// handler is registered, so that the handler runs after the library's own teardown at exit, as a
// late engine thread's calls do.
#include <EGL/egl.h>
#include <android/native_window.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

struct EglCalls {
  decltype(&eglGetDisplay) getDisplay;
  decltype(&eglInitialize) initialize;
  decltype(&eglChooseConfig) chooseConfig;
  decltype(&eglBindAPI) bindApi;
  decltype(&eglCreateContext) createContext;
  decltype(&eglMakeCurrent) makeCurrent;
  decltype(&eglCreateWindowSurface) createWindowSurface;
  decltype(&eglSwapBuffers) swapBuffers;
  decltype(&eglDestroySurface) destroySurface;
  ANativeWindow *(*acquireForSurface)(int64_t, int32_t, int32_t);
  void (*releaseWindow)(ANativeWindow *);
  int32_t (*swaps)(const ANativeWindow *);
  int32_t (*windowSurfaces)();
};
EglCalls g_calls;
EGLDisplay g_display = EGL_NO_DISPLAY;
EGLSurface g_surface = EGL_NO_SURFACE;
ANativeWindow *g_window = nullptr;

template <typename Fn>
void bind(void *library, Fn &slot, const char *name) {
  slot = reinterpret_cast<Fn>(dlsym(library, name));
  if (slot == nullptr) _exit(10);
}

// What the late thread does: swap once more, then destroy its surface.
void swapAndDestroyAtExit() {
  if (g_calls.swaps(g_window) != 1 || g_calls.windowSurfaces() != 1) _exit(11);
  if (!g_calls.swapBuffers(g_display, g_surface) || g_calls.swaps(g_window) != 2) _exit(12);
  if (!g_calls.destroySurface(g_display, g_surface) || g_calls.windowSurfaces() != 0) _exit(13);
  g_calls.releaseWindow(g_window);
  _exit(0);
}

void exitWhileASurfaceIsLive() {
  std::atexit(swapAndDestroyAtExit);
  void *library = dlopen(OV_ANDROID_EGL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) _exit(14);
  bind(library, g_calls.getDisplay, "eglGetDisplay");
  bind(library, g_calls.initialize, "eglInitialize");
  bind(library, g_calls.chooseConfig, "eglChooseConfig");
  bind(library, g_calls.bindApi, "eglBindAPI");
  bind(library, g_calls.createContext, "eglCreateContext");
  bind(library, g_calls.makeCurrent, "eglMakeCurrent");
  bind(library, g_calls.createWindowSurface, "eglCreateWindowSurface");
  bind(library, g_calls.swapBuffers, "eglSwapBuffers");
  bind(library, g_calls.destroySurface, "eglDestroySurface");
  bind(library, g_calls.acquireForSurface, "ov_platform_native_window_acquire_for_surface");
  bind(library, g_calls.releaseWindow, "ANativeWindow_release");
  bind(library, g_calls.swaps, "ov_platform_egl_swaps");
  bind(library, g_calls.windowSurfaces, "ov_platform_egl_window_surfaces");
  g_display = g_calls.getDisplay(EGL_DEFAULT_DISPLAY);
  const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_PBUFFER_BIT,
                            EGL_NONE};
  const EGLint context_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint found = 0;
  if (g_display == EGL_NO_DISPLAY || !g_calls.initialize(g_display, nullptr, nullptr) ||
      !g_calls.bindApi(EGL_OPENGL_ES_API) || !g_calls.chooseConfig(g_display, attribs, &config, 1, &found) ||
      found != 1) {
    _exit(15);
  }
  g_window = g_calls.acquireForSurface(4, 64, 48);
  if (g_window == nullptr) _exit(16);
  g_surface = g_calls.createWindowSurface(g_display, config, reinterpret_cast<EGLNativeWindowType>(g_window), nullptr);
  EGLContext context = g_calls.createContext(g_display, config, EGL_NO_CONTEXT, context_attribs);
  if (g_surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
      !g_calls.makeCurrent(g_display, g_surface, g_surface, context) || !g_calls.swapBuffers(g_display, g_surface)) {
    _exit(17);
  }
  std::exit(1);  // the handler ends the process with its own verdict
}

TEST(EglWindowAtExitTest, ASurfaceLivePastMainStaysUsableWhileTheProcessExits) {
  EXPECT_EXIT(exitWhileASurfaceIsLive(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

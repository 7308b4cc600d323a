// Stand-in for Android's EGL (libEGL) as the SDL 1.2 layer uses it: window surfaces of
// ANativeWindows on Mesa's surfaceless display, where a window surface is a pbuffer of the
// window's size. Every call the layer makes is defined here; Mesa (through libEGL.so.1, opened
// locally) does the real work.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "ov_platform/egl_window_control.h"
#include "ov_platform/native_window_control.h"

namespace {

struct Real {
  void *handle = nullptr;
#define OV_EGL_FN(ret, name, params) ret(*name) params = nullptr;
#include "egl_functions.inc"
#undef OV_EGL_FN
  PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr;
};

// Threads that made an EGL call and have not called eglReleaseThread since. EGL keeps state for
// each of them that only the thread's exit frees, and a thread still ending when the process
// exits frees it a second time after libEGL's own teardown did.
std::atomic<int32_t> g_threads_holding_state{0};
struct ThreadState {
  bool held = false;
  ~ThreadState() {
    if (held) --g_threads_holding_state;
  }
};
thread_local ThreadState t_state;

Real &Load();

// Every forwarded call goes through here, so the calling thread now holds EGL state.
Real &real() {
  Real &r = Load();
  if (!t_state.held) {
    t_state.held = true;
    ++g_threads_holding_state;
  }
  return r;
}

Real &Load() {
  static Real r = [] {
    Real out;
    out.handle = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (out.handle == nullptr) {
      std::fprintf(stderr, "egl stand-in: %s\n", dlerror());
      std::abort();
    }
#define OV_EGL_FN(ret, name, params) out.name = reinterpret_cast<ret(*) params>(dlsym(out.handle, #name));
#include "egl_functions.inc"
#undef OV_EGL_FN
    out.getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(out.eglGetProcAddress("eglGetPlatformDisplayEXT"));
    return out;
  }();
  return r;
}

struct WindowSurface {
  ANativeWindow *window;
};

struct Frame {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Stand-in state, touched from any thread; g_mutex is a leaf lock (never held across Mesa calls
// that could call back). The mutex and maps are never destroyed: an engine thread that outlives
// main (as an activity's SDL thread may) still swaps and destroys its surface while the exit
// handlers run.
std::mutex &g_mutex = *new std::mutex;
std::map<EGLSurface, WindowSurface> &g_window_surfaces = *new std::map<EGLSurface, WindowSurface>;
std::map<const ANativeWindow *, int32_t> &g_swaps = *new std::map<const ANativeWindow *, int32_t>;
std::map<const ANativeWindow *, Frame> &g_frames = *new std::map<const ANativeWindow *, Frame>;
int32_t g_fail_error[OV_PLATFORM_EGL_CALL_COUNT] = {};
int32_t g_fail_count[OV_PLATFORM_EGL_CALL_COUNT] = {};
int32_t g_calls[OV_PLATFORM_EGL_CALL_COUNT] = {};
bool g_capture = false;
thread_local EGLint t_pending_error = EGL_SUCCESS;

// Counts the call; answers true (and queues its error for eglGetError) when it is to fail.
bool Inject(OVPlatformEglCall call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_calls[call];
  if (g_fail_count[call] <= 0) return false;
  --g_fail_count[call];
  t_pending_error = g_fail_error[call];
  return true;
}

}  // namespace

extern "C" {

EGLDisplay eglGetDisplay(EGLNativeDisplayType display) {
  if (display != EGL_DEFAULT_DISPLAY || real().getPlatformDisplay == nullptr) return EGL_NO_DISPLAY;
  return real().getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

EGLBoolean eglInitialize(EGLDisplay dpy, EGLint *major, EGLint *minor) {
  if (Inject(OV_PLATFORM_EGL_INITIALIZE)) return EGL_FALSE;
  return real().eglInitialize(dpy, major, minor);
}

EGLBoolean eglTerminate(EGLDisplay dpy) { return real().eglTerminate(dpy); }
EGLBoolean eglBindAPI(EGLenum api) { return real().eglBindAPI(api); }

// The surfaceless display has no window configs: a window bit asks for a pbuffer one.
EGLBoolean eglChooseConfig(EGLDisplay dpy, const EGLint *attribs, EGLConfig *configs, EGLint size, EGLint *count) {
  std::vector<EGLint> mapped;
  for (const EGLint *a = attribs; a != nullptr && a[0] != EGL_NONE; a += 2) {
    EGLint value = a[1];
    if (a[0] == EGL_SURFACE_TYPE) value = (value & ~EGL_WINDOW_BIT) | EGL_PBUFFER_BIT;
    mapped.push_back(a[0]);
    mapped.push_back(value);
  }
  mapped.push_back(EGL_NONE);
  return real().eglChooseConfig(dpy, mapped.data(), configs, size, count);
}

EGLBoolean eglGetConfigAttrib(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint *value) {
  if (attribute == EGL_NATIVE_VISUAL_ID && value != nullptr) {
    *value = WINDOW_FORMAT_RGBA_8888;  // as Android answers for an RGBA config
    return EGL_TRUE;
  }
  return real().eglGetConfigAttrib(dpy, config, attribute, value);
}

EGLContext eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share, const EGLint *attribs) {
  if (Inject(OV_PLATFORM_EGL_CREATE_CONTEXT)) return EGL_NO_CONTEXT;
  return real().eglCreateContext(dpy, config, share, attribs);
}

EGLBoolean eglDestroyContext(EGLDisplay dpy, EGLContext context) { return real().eglDestroyContext(dpy, context); }

EGLSurface eglCreatePbufferSurface(EGLDisplay dpy, EGLConfig config, const EGLint *attribs) {
  return real().eglCreatePbufferSurface(dpy, config, attribs);
}

EGLSurface eglCreateWindowSurface(EGLDisplay dpy, EGLConfig config, EGLNativeWindowType native,
                                  const EGLint *attribs) {
  (void)attribs;
  ANativeWindow *window = reinterpret_cast<ANativeWindow *>(native);
  if (Inject(OV_PLATFORM_EGL_CREATE_WINDOW_SURFACE)) return EGL_NO_SURFACE;
  if (window == nullptr || ov_platform_native_window_refcount(window) <= 0) {
    t_pending_error = EGL_BAD_NATIVE_WINDOW;
    return EGL_NO_SURFACE;
  }
  const EGLint size[] = {EGL_WIDTH, ANativeWindow_getWidth(window), EGL_HEIGHT, ANativeWindow_getHeight(window),
                         EGL_NONE};
  EGLSurface surface = real().eglCreatePbufferSurface(dpy, config, size);
  if (surface == EGL_NO_SURFACE) return surface;
  ANativeWindow_acquire(window);  // the surface is connected to the window while it exists
  std::lock_guard<std::mutex> lock(g_mutex);
  g_window_surfaces[surface] = WindowSurface{window};
  return surface;
}

EGLBoolean eglDestroySurface(EGLDisplay dpy, EGLSurface surface) {
  ANativeWindow *window = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_window_surfaces.find(surface);
    if (it != g_window_surfaces.end()) {
      window = it->second.window;
      g_window_surfaces.erase(it);
    }
  }
  const EGLBoolean ok = real().eglDestroySurface(dpy, surface);
  if (window != nullptr) ANativeWindow_release(window);
  return ok;
}

EGLBoolean eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext context) {
  if ((context != EGL_NO_CONTEXT) && Inject(OV_PLATFORM_EGL_MAKE_CURRENT)) return EGL_FALSE;
  return real().eglMakeCurrent(dpy, draw, read, context);
}

EGLContext eglGetCurrentContext(void) { return real().eglGetCurrentContext(); }
EGLDisplay eglGetCurrentDisplay(void) { return real().eglGetCurrentDisplay(); }
EGLSurface eglGetCurrentSurface(EGLint which) { return real().eglGetCurrentSurface(which); }

EGLBoolean eglQuerySurface(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint *value) {
  return real().eglQuerySurface(dpy, surface, attribute, value);
}

EGLBoolean eglSwapBuffers(EGLDisplay dpy, EGLSurface surface) {
  if (Inject(OV_PLATFORM_EGL_SWAP_BUFFERS)) return EGL_FALSE;
  ANativeWindow *window = nullptr;
  bool capture = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_window_surfaces.find(surface);
    if (it != g_window_surfaces.end()) window = it->second.window;
    capture = g_capture;
  }
  Frame frame;
  if (window != nullptr && capture) {
    real().eglQuerySurface(dpy, surface, EGL_WIDTH, &frame.width);
    real().eglQuerySurface(dpy, surface, EGL_HEIGHT, &frame.height);
    frame.rgba.resize(static_cast<size_t>(frame.width) * frame.height * 4);
    glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
  }
  const EGLBoolean ok = real().eglSwapBuffers(dpy, surface);
  if (ok && window != nullptr) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_swaps[window];
    if (capture) g_frames[window] = std::move(frame);
  }
  return ok;
}

EGLBoolean eglSwapInterval(EGLDisplay dpy, EGLint interval) { return real().eglSwapInterval(dpy, interval); }

EGLBoolean eglReleaseThread(void) {
  const EGLBoolean ok = real().eglReleaseThread();
  if (ok) {
    t_pending_error = EGL_SUCCESS;
    t_state.held = false;
    --g_threads_holding_state;
  }
  return ok;
}

EGLint eglGetError(void) {
  const EGLint injected = t_pending_error;
  if (injected != EGL_SUCCESS) {
    t_pending_error = EGL_SUCCESS;
    real().eglGetError();  // what Mesa had pending is replaced, as one error slot would be
    return injected;
  }
  return real().eglGetError();
}

__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char *name) {
  return real().eglGetProcAddress(name);
}

void ov_platform_egl_fail(OVPlatformEglCall call, int32_t error, int32_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fail_error[call] = error;
  g_fail_count[call] = count;
}

void ov_platform_egl_reset(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int i = 0; i < OV_PLATFORM_EGL_CALL_COUNT; ++i) g_fail_count[i] = g_calls[i] = 0;
  g_swaps.clear();
  g_frames.clear();
  g_capture = false;
}

int32_t ov_platform_egl_calls(OVPlatformEglCall call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls[call];
}

int32_t ov_platform_egl_threads_holding_state(void) { return g_threads_holding_state.load(); }

int32_t ov_platform_egl_window_surfaces(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int32_t>(g_window_surfaces.size());
}

int32_t ov_platform_egl_swaps(const ANativeWindow *window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_swaps.find(window);
  return it == g_swaps.end() ? 0 : it->second;
}

void ov_platform_egl_capture_frames(int on) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_capture = on != 0;
}

int ov_platform_egl_last_frame(const ANativeWindow *window, int32_t *width, int32_t *height, uint8_t *rgba,
                               size_t max_bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_frames.find(window);
  if (it == g_frames.end()) return -1;
  if (width) *width = it->second.width;
  if (height) *height = it->second.height;
  if (rgba) std::copy_n(it->second.rgba.begin(), std::min(max_bytes, it->second.rgba.size()), rgba);
  return 0;
}

}  // extern "C"

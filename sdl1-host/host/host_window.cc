// The SDL 1.2 layer's window, geometry and EGL: the Android window the bridge hands over, the
// host geometry, and one GLES context that renders into a window surface when a window exists and
// into a 1x1 pbuffer otherwise. The swap is also where the engine thread waits while rendering is
// paused or there is no window, runs the bridge's queued tasks, and recovers a lost context.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <android/log.h>
#include <android/native_window.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_host.h"

namespace {

constexpr char kLogTag[] = "RenPySDL1";
// Upper bound on how long CopyGeometry blocks its caller; when it runs out, the copy still
// succeeds if a pixel size is already stored.
constexpr auto kGeometryWait = std::chrono::milliseconds(250);
// A context that is lost again right after it was recreated is not retried for ever.
constexpr int kMaxRecoveriesPerSwap = 2;

using WindowHolder = std::shared_ptr<ANativeWindow>;

// Takes a reference of its own, so the caller's reference is untouched. The deleter gives it back
// when the last copy of the holder goes, on whichever thread that happens. A null window gives an
// empty holder, whose get() is null.
WindowHolder HoldAcquired(ANativeWindow *window) {
  if (window == nullptr) return WindowHolder();
  ANativeWindow_acquire(window);
  return WindowHolder(window, [](ANativeWindow *w) { ANativeWindow_release(w); });
}

// Window state, one per process. Guarded by mutex; cond carries every change. A leaf lock: never
// held while the input or audio mutex is taken, and lifecycle type 7 is forwarded after it is
// released. Java threads set the window, wake and pause; the engine thread does everything else.
struct VideoState {
  std::mutex mutex;
  std::condition_variable cond;
  // Raw pointer for comparing and measuring; the reference that keeps it valid is in holder, so
  // the two are set and cleared together.
  ANativeWindow *window = nullptr;
  WindowHolder holder;
  HostGeometry geometry{};
  // Last size with both sides positive. Zero means no size is known yet, so the next one counts as
  // the first and not as a change.
  int32_t last_width = 0, last_height = 0;
  // An opaque token that is only stored and compared. Null means no session, which also ends the
  // waits on cond.
  void *view = nullptr;
  bool paused = false;
  // One-shot flag: it lets a waiting swap return even though nothing can be drawn, and that swap
  // clears it.
  bool wake = false;
};

VideoState &video() {
  static VideoState *s = new VideoState();  // never destroyed: Java threads may call at exit
  return *s;
}

// GL state: engine thread only, no lock. The window surface's window is pinned by surface_holder.
struct GLState {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  EGLContext context = EGL_NO_CONTEXT;
  // Keeps the context current, with its textures, while there is no window to draw into.
  EGLSurface pbuffer = EGL_NO_SURFACE;
  EGLSurface window_surface = EGL_NO_SURFACE;
  // The window that window_surface was made for. Because surface_holder pins it, a new window
  // cannot reuse its address, so comparing pointers is enough to detect a replacement.
  ANativeWindow *surface_window = nullptr;
  WindowHolder surface_holder;
  // Kept here because the interval has to be applied again to each new window surface.
  int swap_interval = 1;
  // Copy of the engine's last request. DestroyGL leaves it alone, so a lost context can be rebuilt
  // from it.
  HostGLRequest request{};
  bool request_saved = false;
};

GLState g_gl;

void *g_gles_handle = nullptr;
std::once_flag g_gles_once;

// Caller holds the video mutex. Answers whether a known size changed (type 7 is then due).
bool StorePixelSizeLocked(VideoState &s, int32_t width, int32_t height) {
  s.geometry.pixel_width = width;
  s.geometry.pixel_height = height;
  // An empty size is stored but not remembered as the last one: 1920x1080, then 0x0, then
  // 1920x1080 reports no change, while 1920x1080 followed by 1080x1920 does.
  if (width <= 0 || height <= 0) return false;
  const bool known = s.last_width > 0 && s.last_height > 0;
  const bool changed = known && (s.last_width != width || s.last_height != height);
  s.last_width = width;
  s.last_height = height;
  return changed;
}

// Can run twice in a row, as it does during recovery: the second call finds no display and skips
// the EGL teardown. The saved request survives.
void DestroyGL() {
  GLState &gl = g_gl;
  if (gl.display != EGL_NO_DISPLAY) {
    // Unbinding comes first, because EGL puts off destroying a context or surface that is still
    // current.
    eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (gl.window_surface != EGL_NO_SURFACE) eglDestroySurface(gl.display, gl.window_surface);
    if (gl.pbuffer != EGL_NO_SURFACE) eglDestroySurface(gl.display, gl.pbuffer);
    if (gl.context != EGL_NO_CONTEXT) eglDestroyContext(gl.display, gl.context);
    eglTerminate(gl.display);
  }
  gl.display = EGL_NO_DISPLAY;
  gl.config = nullptr;
  gl.context = EGL_NO_CONTEXT;
  gl.pbuffer = EGL_NO_SURFACE;
  gl.window_surface = EGL_NO_SURFACE;
  gl.surface_window = nullptr;
  // The window reference goes only after the surface built on it has been destroyed.
  gl.surface_holder.reset();
  gl.swap_interval = 1;
  // The engine thread keeps no EGL state once its GL is gone: EGL would otherwise free it only when
  // the thread ends, which may be while the process exits and tears EGL down under it.
  eglReleaseThread();
}

// Drops the window surface after making the pbuffer current.
void ForgetWindowSurface() {
  GLState &gl = g_gl;
  eglMakeCurrent(gl.display, gl.pbuffer, gl.pbuffer, gl.context);
  if (gl.window_surface != EGL_NO_SURFACE) eglDestroySurface(gl.display, gl.window_surface);
  gl.window_surface = EGL_NO_SURFACE;
  gl.surface_window = nullptr;
  gl.surface_holder.reset();
}

// Makes the context current on the window the bridge holds now: the existing surface if the window
// is the same, a new one if it changed, the pbuffer if there is none. True therefore does not mean
// there is a window; the swap checks window_surface for that.
bool BindWindowSurface() {
  GLState &gl = g_gl;
  WindowHolder current;
  {
    VideoState &s = video();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Copying the holder keeps the window alive for the EGL calls below, which run without the
    // lock while a Java thread may replace it.
    current = s.holder;
  }
  ANativeWindow *window = current.get();
  if (gl.window_surface != EGL_NO_SURFACE && gl.surface_window == window && window != nullptr) {
    // The usual case on every frame: everything is already bound, so eglMakeCurrent is skipped.
    if (eglGetCurrentContext() == gl.context && eglGetCurrentSurface(EGL_DRAW) == gl.window_surface &&
        eglGetCurrentSurface(EGL_READ) == gl.window_surface) {
      return true;
    }
    return eglMakeCurrent(gl.display, gl.window_surface, gl.window_surface, gl.context) == EGL_TRUE;
  }
  if (gl.window_surface != EGL_NO_SURFACE) ForgetWindowSurface();
  if (window == nullptr) return eglMakeCurrent(gl.display, gl.pbuffer, gl.pbuffer, gl.context) == EGL_TRUE;
  EGLint visual = 0;
  if (!eglGetConfigAttrib(gl.display, gl.config, EGL_NATIVE_VISUAL_ID, &visual)) return false;
  // Zero width and height leave the buffers at the window's own size; only the pixel format is
  // set, to match the chosen config.
  if (ANativeWindow_setBuffersGeometry(window, 0, 0, visual) != 0) return false;
  EGLSurface surface =
      eglCreateWindowSurface(gl.display, gl.config, reinterpret_cast<EGLNativeWindowType>(window), nullptr);
  if (surface == EGL_NO_SURFACE) return false;
  if (!eglMakeCurrent(gl.display, surface, surface, gl.context)) {
    eglDestroySurface(gl.display, surface);
    return false;
  }
  // Recorded only once the surface is current, so a failed attempt leaves no surface or window
  // behind in g_gl.
  gl.window_surface = surface;
  gl.surface_window = window;
  gl.surface_holder = std::move(current);
  // Must follow eglMakeCurrent, because EGL applies the interval to the surface bound to the
  // current context.
  eglSwapInterval(gl.display, gl.swap_interval);
  return true;
}

// Replaces whatever GL state exists. On success the context is current on the window or the
// pbuffer; on failure everything is torn down again, so no half-built state remains.
bool CreateGL(const HostGLRequest &request) {
  GLState &gl = g_gl;
  DestroyGL();
  gl.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  // The sizes are minimums, and the first match is taken. Both surface bits are required because
  // one config serves the window surface and the pbuffer.
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                   EGL_SURFACE_TYPE,    EGL_WINDOW_BIT | EGL_PBUFFER_BIT,
                                   EGL_RED_SIZE,        request.red_bits,
                                   EGL_GREEN_SIZE,      request.green_bits,
                                   EGL_BLUE_SIZE,       request.blue_bits,
                                   EGL_ALPHA_SIZE,      request.alpha_bits,
                                   EGL_DEPTH_SIZE,      request.depth_bits,
                                   EGL_STENCIL_SIZE,    request.stencil_bits,
                                   EGL_NONE};
  const EGLint context_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, request.client_version, EGL_NONE};
  const EGLint pbuffer_attribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  // eglChooseConfig can succeed with no match at all, so the count is checked as well as the
  // result.
  EGLint found = 0;
  bool ok = false;
  if (gl.display != EGL_NO_DISPLAY && eglInitialize(gl.display, nullptr, nullptr) && eglBindAPI(EGL_OPENGL_ES_API) &&
      eglChooseConfig(gl.display, config_attribs, &gl.config, 1, &found) && found > 0) {
    gl.context = eglCreateContext(gl.display, gl.config, EGL_NO_CONTEXT, context_attribs);
    gl.pbuffer = eglCreatePbufferSurface(gl.display, gl.config, pbuffer_attribs);
    // Any positive swap control becomes 1, anything else 0. It is set before BindWindowSurface,
    // which applies it, and after DestroyGL, which resets it to 1.
    gl.swap_interval = request.swap_control > 0 ? 1 : 0;
    ok = gl.context != EGL_NO_CONTEXT && gl.pbuffer != EGL_NO_SURFACE && BindWindowSurface();
  }
  if (!ok) {
    // The error is read before DestroyGL, whose own EGL calls would replace it.
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "EGL setup failed (0x%x)", static_cast<unsigned>(eglGetError()));
    DestroyGL();
  }
  return ok;
}

// Recreates the context from the saved request; the type-7 lifecycle makes the engine redraw
// and reload its textures.
bool RecoverLostContext() {
  GLState &gl = g_gl;
  if (!gl.request_saved) return false;
  __android_log_write(ANDROID_LOG_WARN, kLogTag,
                      "EGL_CONTEXT_LOST; recreating EGL context and signaling texture reload");
  const HostGLRequest copy = gl.request;
  DestroyGL();
  if (!CreateGL(copy)) return false;
  // Sent only after the new context is current, so the engine's reload has something to upload
  // into.
  OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_SURFACE_CHANGED, nullptr);
  return true;
}

}  // namespace

// Setting the flag as well as notifying means a wake that arrives while the engine thread is busy
// is not lost: its next wait returns at once.
extern "C" void OVAndroidSDL1WakeVideo(void) {
  VideoState &s = video();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.wake = true;
  s.cond.notify_all();
}

extern "C" void OVAndroidSDL1SetPaused(int paused) {
  VideoState &s = video();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.paused = paused != 0;
  // Set for both directions. After a pause, the first swap finds the flag, clears it and returns
  // without a frame; the following swap is the one that really waits.
  s.wake = true;
  s.cond.notify_all();
}

// Calling it again with the same window is useful: the holder stays, but the size is read afresh,
// which is how a rotation is noticed. Null drops the window and keeps the last geometry.
extern "C" void OVAndroidSDL1SetWindow(ANativeWindow *window) {
  VideoState &s = video();
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (window != s.window) {
      WindowHolder previous = std::move(s.holder);
      s.holder = HoldAcquired(window);
      s.window = window;
      previous.reset();  // the old window goes once nothing else (the GL state) holds it
    }
    if (window != nullptr) {
      const int32_t w = std::max(0, ANativeWindow_getWidth(window));
      const int32_t h = std::max(0, ANativeWindow_getHeight(window));
      // The scale is zero until the first geometry update and again after ClearView; the negated
      // test catches NaN too. With scale 3, a 1080x1920 window becomes 360x640.
      if (!(s.geometry.scale > 0.0f)) s.geometry.scale = 1.0f;
      s.geometry.width = static_cast<float>(w) / s.geometry.scale;
      s.geometry.height = static_cast<float>(h) / s.geometry.scale;
      changed = StorePixelSizeLocked(s, w, h);
    }
    s.wake = true;
    s.cond.notify_all();
  }
  if (changed) OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_SURFACE_CHANGED, nullptr);
}

// Starts a session. Clearing the last size keeps the session's first size from being reported as a
// change, and clearing wake drops one left by the previous session.
extern "C" int OVRenPySDL1HostSetView(void *view) {
  if (view == nullptr) return OV_SDL1_INVALID;
  VideoState &s = video();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.view = view;
  s.paused = false;
  s.wake = false;
  s.last_width = s.last_height = 0;
  return OV_SDL1_OK;
}

extern "C" int OVRenPySDL1HostClearView(const void *view) {
  VideoState &s = video();
  // Declared outside the locked block so that the last window reference, if this is it, is
  // released after the mutex.
  WindowHolder dropped;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // A null view clears whatever is set; any other must match the current one, so a late call
    // from an earlier view changes nothing.
    if (view != nullptr && view != s.view) return OV_SDL1_OUT_OF_ORDER;
    s.view = nullptr;
    s.window = nullptr;
    dropped = std::move(s.holder);
    // Zero pixel sizes make CopyGeometry answer unavailable until new geometry arrives.
    std::memset(&s.geometry, 0, sizeof s.geometry);
    s.paused = false;
    s.wake = true;
    s.last_width = s.last_height = 0;
    s.cond.notify_all();
  }
  return OV_SDL1_OK;
}

extern "C" int OVRenPySDL1HostUpdateGeometry(const OVRenPyHostGeometryV1 *geometry) {
  // The size field versions the record: 32 bytes are required, and orientation is read only from
  // 40. A shorter record keeps the previous orientation.
  if (geometry == nullptr || geometry->size < 32) return OV_SDL1_INVALID;
  if (!std::isfinite(geometry->scale) || !(geometry->scale > 0.0f)) return OV_SDL1_INVALID;
  if (!std::isfinite(geometry->width) || !(geometry->width > 0.0f)) return OV_SDL1_INVALID;
  if (!std::isfinite(geometry->height) || !(geometry->height > 0.0f)) return OV_SDL1_INVALID;
  VideoState &s = video();
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.geometry.width = geometry->width;
    s.geometry.height = geometry->height;
    s.geometry.scale = geometry->scale;
    std::memcpy(s.geometry.insets, geometry->insets, sizeof s.geometry.insets);
    if (geometry->size >= 40) s.geometry.orientation = geometry->orientation;
    int32_t w, h;
    // The window's real size wins. Without one the size is computed: 411.4 at scale 2.625 is
    // 1079.925, rounded to 1080.
    if (s.window != nullptr) {
      w = std::max(0, ANativeWindow_getWidth(s.window));
      h = ANativeWindow_getHeight(s.window);
    } else {
      w = static_cast<int32_t>(lroundf(geometry->width * geometry->scale));
      h = static_cast<int32_t>(lroundf(geometry->height * geometry->scale));
    }
    // An empty or failed window size leaves the stored pixel size as it was, unlike in SetWindow.
    if (w > 0 && h > 0) changed = StorePixelSizeLocked(s, w, h);
    s.wake = true;
    s.cond.notify_all();
  }
  if (changed) OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_SURFACE_CHANGED, nullptr);
  return OV_SDL1_OK;
}

extern "C" int OVRenPySDL1HostCopyGeometry(HostGeometry *out) {
  if (out == nullptr || out->size < OV_SDL1_HOST_GEOMETRY_SIZE) return OV_SDL1_INVALID;
  VideoState &s = video();
  std::unique_lock<std::mutex> lock(s.mutex);
  // Gives the window time to arrive after the view. A timeout is no failure by itself, since
  // UpdateGeometry may have stored a pixel size without a window.
  s.cond.wait_until(lock, std::chrono::steady_clock::now() + kGeometryWait,
                    [&] { return s.window != nullptr || s.view == nullptr; });
  if (s.geometry.pixel_width == 0 || s.geometry.pixel_height == 0) return OV_SDL1_UNAVAILABLE;
  std::memcpy(out, &s.geometry, sizeof *out);
  // Written after the copy, which has just overwritten the caller's size field.
  out->size = OV_SDL1_HOST_GEOMETRY_SIZE;
  return OV_SDL1_OK;
}

extern "C" int OVRenPySDL1HostCreateGL(const HostGLRequest *request) {
  if (request == nullptr || request->size < OV_SDL1_GL_REQUEST_SIZE) return OV_SDL1_INVALID;
  std::memcpy(&g_gl.request, request, sizeof g_gl.request);
  g_gl.request_saved = true;
  return CreateGL(g_gl.request) ? OV_SDL1_OK : OV_SDL1_UNAVAILABLE;
}

extern "C" void OVRenPySDL1HostDestroyGL(void) { DestroyGL(); }

extern "C" int OVRenPySDL1HostMakeGLCurrent(void) {
  if (g_gl.context != EGL_NO_CONTEXT && BindWindowSurface()) return OV_SDL1_OK;
  // Read straight after the failed bind, because eglGetError describes only the latest EGL call
  // and resets it.
  if (eglGetError() == EGL_CONTEXT_LOST && g_gl.request_saved) {
    return RecoverLostContext() ? OV_SDL1_OK : OV_SDL1_UNAVAILABLE;
  }
  return OV_SDL1_UNAVAILABLE;
}

// OK does not promise that a frame was shown: it is also returned when there is no view, after a
// wake without a drawable window, and when the surface or context was lost but dealt with. The
// loop turns again only after a recovery or a wait that ended with a window.
extern "C" int OVRenPySDL1HostSwapGLBuffers(void) {
  GLState &gl = g_gl;
  VideoState &s = video();
  int recoveries = 0;
  for (;;) {
    OVRenPySDL1HostServiceUIKit();
    if (!BindWindowSurface()) {
      // Two recoveries are allowed in one call; a third loss, or a recovery that fails, ends it as
      // unavailable.
      if (eglGetError() == EGL_CONTEXT_LOST && gl.request_saved && recoveries < kMaxRecoveriesPerSwap) {
        ++recoveries;
        if (RecoverLostContext()) continue;
      }
      return OV_SDL1_UNAVAILABLE;
    }
    bool paused;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      paused = s.paused;
    }
    if (paused || gl.window_surface == EGL_NO_SURFACE) {
      bool proceed;
      {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.view == nullptr) return OV_SDL1_OK;
        s.cond.wait(lock, [&] { return (s.window != nullptr && !s.paused) || s.wake || s.view == nullptr; });
        s.wake = false;
        // A plain wake ends the wait without making drawing possible. The swap then returns, so
        // the engine's loop gets control back.
        proceed = s.view != nullptr && s.window != nullptr && !s.paused;
      }
      // Runs the tasks that may have caused the wake, on the engine thread and outside the lock.
      OVRenPySDL1HostServiceUIKit();
      if (!proceed) return OV_SDL1_OK;
      // Goes back to the top instead of swapping, because a new window still needs its surface
      // bound.
      continue;
    }
    EGLint width = 0, height = 0;
    if (eglQuerySurface(gl.display, gl.window_surface, EGL_WIDTH, &width) &&
        eglQuerySurface(gl.display, gl.window_surface, EGL_HEIGHT, &height)) {
      GLint viewport[4] = {0, 0, 0, 0};
      glGetIntegerv(GL_VIEWPORT, viewport);
      OVRenPySDL1HostReportFrameViewport(width, height, viewport);
    }
    if (eglSwapBuffers(gl.display, gl.window_surface)) return OV_SDL1_OK;
    switch (eglGetError()) {
      case EGL_BAD_NATIVE_WINDOW:
      case EGL_BAD_SURFACE:
        ForgetWindowSurface();  // the frame is dropped; the next swap binds a new surface
        return OV_SDL1_OK;
      case EGL_CONTEXT_LOST:
        // The frame went with its context, so nothing is swapped; the engine draws it again after
        // the lifecycle event.
        return RecoverLostContext() ? OV_SDL1_OK : OV_SDL1_UNAVAILABLE;
      default:
        return OV_SDL1_UNAVAILABLE;
    }
  }
}

extern "C" void *OVRenPySDL1HostResolveGLSymbol(const char *name) {
  if (name == nullptr) return nullptr;
  std::call_once(g_gles_once, [] { g_gles_handle = dlopen("libGLESv2.so", RTLD_NOW); });
  // Some EGL versions return null here for core GLES functions, hence the library lookup below. A
  // non-null address does not prove that the driver supports the function.
  if (void *address = reinterpret_cast<void *>(eglGetProcAddress(name))) return address;
  return g_gles_handle != nullptr ? dlsym(g_gles_handle, name) : nullptr;
}

extern "C" int OVRenPySDL1HostHasGL(void) { return g_gl.context != EGL_NO_CONTEXT ? 1 : 0; }

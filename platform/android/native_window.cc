// Stand-in for the NDK's ANativeWindow: one reference-counted window per surface id.
#include <android/native_window.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "ov_platform/native_window_control.h"

// Tracks windows in a registry keyed by surface id, where the first acquire for a surface creates
// the window and the last release destroys it. The ANativeWindow_ functions look the pointer up
// first and abort the process if it is not live, so a use after release shows at once. The
// ov_platform_ functions let tests create, resize and inspect windows, and report an unknown
// pointer through their return value. A window has its own size and an optional buffer geometry,
// and the getters prefer the latter.
struct ANativeWindow {
  int64_t surface_id;
  int32_t refcount;
  int32_t width;
  int32_t height;
  // Last accepted ANativeWindow_setBuffersGeometry; 0 fields restore the window's own values.
  bool geometry_set;
  int32_t buffer_width;
  int32_t buffer_height;
  int32_t buffer_format;
};

namespace {

constexpr int32_t kInvalidArgument = -22;

// Live windows by surface id, touched from any thread; every field of every window and
// fail_geometry are guarded by mutex (a leaf lock). Never destroyed: a session thread that still
// holds a window when the process exits (an engine thread that outlives main, as an activity's
// SDL thread may) keeps using it while the exit handlers run.
struct Registry {
  std::mutex mutex;
  std::map<int64_t, std::unique_ptr<ANativeWindow>> windows;
  bool fail_geometry = false;
};
Registry &registry() {
  // Initialisation of a local static is thread-safe, so the first call may come from any thread.
  static Registry *state = new Registry;
  return *state;
}

// Looks the pointer up by address only, so a released window is never dereferenced.
ANativeWindow *FindLiveByAddress(const ANativeWindow *window) {
  for (auto &entry : registry().windows) {
    if (entry.second.get() == window) return entry.second.get();
  }
  return nullptr;
}

[[noreturn]] void NotLive(const char *call, const ANativeWindow *window) {
  // Prints only the pointer value, since the memory behind it may already be freed.
  std::fprintf(stderr, "%s: %p is not a live ANativeWindow\n", call, static_cast<const void *>(window));
  std::abort();
}

// Never returns null, so callers use the result unchecked. The registry mutex must be held, and
// for as long as the result is used.
ANativeWindow *RequireLive(const char *call, ANativeWindow *window) {
  ANativeWindow *live = FindLiveByAddress(window);
  if (!live) NotLive(call, window);
  return live;
}

}  // namespace

extern "C" void ANativeWindow_acquire(ANativeWindow *window) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  ++RequireLive("ANativeWindow_acquire", window)->refcount;
}

extern "C" void ANativeWindow_release(ANativeWindow *window) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  ANativeWindow *live = RequireLive("ANativeWindow_release", window);
  // Erasing destroys the window and frees its surface id. The next acquire for that surface builds
  // a new window with one reference and no buffer geometry.
  if (--live->refcount == 0) registry().windows.erase(live->surface_id);
}

extern "C" int32_t ANativeWindow_getWidth(ANativeWindow *window) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  ANativeWindow *live = RequireLive("ANativeWindow_getWidth", window);
  // A buffer width of 0 falls back to the window: with a 1080-wide window, a geometry of 640
  // reports 640 and a geometry of 0 reports 1080.
  return live->geometry_set && live->buffer_width ? live->buffer_width : live->width;
}

extern "C" int32_t ANativeWindow_getHeight(ANativeWindow *window) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  ANativeWindow *live = RequireLive("ANativeWindow_getHeight", window);
  return live->geometry_set && live->buffer_height ? live->buffer_height : live->height;
}

extern "C" int32_t ANativeWindow_getFormat(ANativeWindow *window) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  ANativeWindow *live = RequireLive("ANativeWindow_getFormat", window);
  // RGBA_8888 is reported until a nonzero format has been set.
  return live->geometry_set && live->buffer_format ? live->buffer_format : WINDOW_FORMAT_RGBA_8888;
}

extern "C" int32_t ANativeWindow_setBuffersGeometry(ANativeWindow *window, int32_t width, int32_t height,
                                                    int32_t format) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  ANativeWindow *live = RequireLive("ANativeWindow_setBuffersGeometry", window);
  // Width and height must both be zero or both be positive: 640x0 is refused, while 0x0 with a
  // format changes just the format. A refused call leaves the earlier geometry in place.
  if (registry().fail_geometry || width < 0 || height < 0 || format < 0 || (width == 0) != (height == 0)) {
    return kInvalidArgument;
  }
  live->geometry_set = true;
  live->buffer_width = width;
  live->buffer_height = height;
  live->buffer_format = format;
  return 0;
}

// Each call gives the caller one reference, to be returned with ANativeWindow_release. Width and
// height count only when the window is created; for an existing one they are ignored.
extern "C" ANativeWindow *ov_platform_native_window_acquire_for_surface(int64_t surface_id, int32_t width,
                                                                       int32_t height) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  // Indexing inserts an empty slot for a new surface, and the reference lets the code below fill
  // it without a second lookup.
  std::unique_ptr<ANativeWindow> &slot = registry().windows[surface_id];
  if (slot) {
    ++slot->refcount;
  } else {
    slot.reset(new ANativeWindow{surface_id, 1, width, height, false, 0, 0, 0});
  }
  return slot.get();
}

// Adds no reference, so the pointer stays valid only while somebody else holds one.
extern "C" ANativeWindow *ov_platform_native_window_find(int64_t surface_id) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  auto it = registry().windows.find(surface_id);
  return it == registry().windows.end() ? nullptr : it->second.get();
}

extern "C" size_t ov_platform_native_window_live_count(void) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return registry().windows.size();
}

// Returns 0 for a window that is gone instead of aborting, so a test can ask after the last
// release.
extern "C" int32_t ov_platform_native_window_refcount(const ANativeWindow *window) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  ANativeWindow *live = FindLiveByAddress(window);
  return live ? live->refcount : 0;
}

extern "C" int ov_platform_native_window_set_size(ANativeWindow *window, int32_t width, int32_t height) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  ANativeWindow *live = FindLiveByAddress(window);
  if (!live) return -1;
  // Changes the window's own size only. The getters keep reporting a nonzero buffer geometry if
  // one is set.
  live->width = width;
  live->height = height;
  return 0;
}

// Applies to all windows and lasts until it is switched off. Calls fail with the same code as bad
// arguments.
extern "C" void ov_platform_native_window_fail_set_buffers_geometry(int failing) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().fail_geometry = failing != 0;
}

extern "C" int ov_platform_native_window_buffers_geometry(const ANativeWindow *window, int32_t *width,
                                                         int32_t *height, int32_t *format) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  ANativeWindow *live = FindLiveByAddress(window);
  // Fails both for an unknown window and for one whose geometry was never set. An accepted 0x0
  // with format 0 counts as set and returns zeros.
  if (!live || !live->geometry_set) return -1;
  if (width) *width = live->buffer_width;
  if (height) *height = live->buffer_height;
  if (format) *format = live->buffer_format;
  return 0;
}

// The renderer's viewport, reported for presented frames: unchanged reports stop on the calling
// thread before any JNI work.
#include <array>
#include <cstdint>

#include "platform_services/platform_services.h"
#include "platform_services/platform_upcall.h"

using platform_services::callPlatformServices;
using platform_services::PlatformServicesCache;

namespace {

// width, height, x, y from the top edge, rectangle width, rectangle height.
using ViewportReport = std::array<int32_t, 6>;

bool fitsSurface(int width, int height, const int32_t rect[4]) {
  if (width <= 0 || height <= 0 || rect == nullptr) {
    return false;
  }
  const int32_t x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  return x >= 0 && y >= 0 && w > 0 && h > 0 && w <= width - x && h <= height - y;
}

}  // namespace

void ov_renpy_android_report_viewport(int width, int height, const int32_t rect[4]) {
  // Owned by the calling thread: its last report sent; all zeros (never a valid report) at first.
  static thread_local ViewportReport lastReport{};
  if (!fitsSurface(width, height, rect)) {
    return;
  }
  const ViewportReport report{width, height, rect[0], height - (rect[1] + rect[3]), rect[2], rect[3]};
  if (report == lastReport) {
    return;
  }
  callPlatformServices(&PlatformServicesCache::reportViewport, [&](JNIEnv *env, jclass services,
                                                                   jmethodID id) {
    env->CallStaticVoidMethod(services, id, report[0], report[1], report[2], report[3], report[4], report[5]);
    // Kept even when Java threw: a report Java refused would fail again the same way.
    lastReport = report;
  });
}

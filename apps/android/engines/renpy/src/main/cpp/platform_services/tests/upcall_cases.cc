/*
 * Builds the shared table that lets parameterized tests drive each listed up-call in the same way.
 * Each row wraps a C function in a callable that passes acceptable arguments and turns the result
 * into text, next to the text expected when Java gives no usable answer. Functions without a
 * result yield an empty string. The table is created on the first call to everyUpcall and then
 * shared by reference, so its callables must not depend on state from a single test.
 */
#include "upcall_cases.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>

#include "platform_services/platform_services.h"

namespace {

template <typename Value>
std::string text(Value value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The descriptor is real, the offset is 0 and the length positive, so no argument check refuses
// the call and a 0 comes from the Java side failing. The descriptor is closed here because
// video_create leaves the caller's own open.
std::string videoCreateOnDevNull() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int64_t handle = ov_renpy_android_video_create(fd, 0, 4096);
  close(fd);
  return text(handle);
}

}  // namespace

const std::vector<UpcallCase> &everyUpcall() {
  // Static storage lets the viewport lambda use the rectangle without capturing it, long after
  // this function has returned.
  static const int32_t kViewport[4] = {0, 0, 640, 480};
  // Each row gives the slot, the Java method, the fallback and the call. The slot becomes part of
  // a test name, so it must be unique and made of letters, digits and underscores. Most numeric
  // fallbacks are 0, but focus falls back to 1, density to 160 and the video state to -1.
  static const std::vector<UpcallCase> cases = {
      {"open_url", "openUrl", "0", [] { return text(ov_renpy_android_open_url("https://example.org/")); }},
      {"speak", "speak", "0", [] { return text(ov_renpy_android_speak("hello", 5)); }},
      {"stop_speech", "stopSpeech", "",
       [] {
         ov_renpy_android_stop_speech();
         return std::string();
       }},
      {"preferred_locale", "preferredLocale", "en",
       [] { return std::string(ov_renpy_android_preferred_locale()); }},
      {"device_idiom", "deviceIdiom", "0", [] { return text(ov_renpy_android_device_idiom()); }},
      {"display_dpi", "displayDpi", "160", [] { return text(ov_renpy_android_display_dpi()); }},
      {"update_cursor", "updateCursor", "",
       [] {
         ov_renpy_android_update_cursor(1, 2, 1);
         return std::string();
       }},
      {"set_text_input", "setTextInput", "0", [] { return text(ov_renpy_android_set_text_input(1)); }},
      {"report_viewport", "reportViewport", "",
       [] {
         // The rectangle fills the 640 by 480 surface exactly, so it passes the bounds check.
         ov_renpy_android_report_viewport(640, 480, kViewport);
         return std::string();
       }},
      {"activity_focused", "activityFocused", "1", [] { return text(ov_renpy_android_activity_focused()); }},
      {"activity_paused", "activityPaused", "0", [] { return text(ov_renpy_android_activity_paused()); }},
      {"is_speaking", "isSpeaking", "0", [] { return text(ov_renpy_android_is_speaking()); }},
      {"haptic", "haptic", "0", [] { return text(ov_renpy_android_haptic(0.05)); }},
      {"first_frame", "firstFrame", "",
       [] {
         ov_renpy_android_first_frame();
         return std::string();
       }},
      {"wakelock", "wakelock", "",
       [] {
         ov_renpy_android_wakelock(1);
         return std::string();
       }},
      {"video_create", "videoCreate", "0", videoCreateOnDevNull},
      {"video_state", "videoState", "-1", [] { return text(ov_renpy_android_video_state(1)); }},
      {"video_error", "videoError", "Android video playback failed",
       [] { return std::string(ov_renpy_android_video_error(1)); }},
      {"video_stop", "videoStop", "",
       [] {
         ov_renpy_android_video_stop(1);
         return std::string();
       }},
  };
  return cases;
}

// The host event queue: limits, strict UTF-8, the gate, the lifecycle and audio policy and the
// callbacks. Each case runs in its own process (the queue is process-wide).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <aaudio/AAudio.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host_queue_drain.h"
#include "ov_platform/aaudio_control.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_host.h"

namespace {

// The record is zeroed first, so time, code and the other members are 0 unless a test sets them.
// The kind is not checked, which lets Key build on this and lets a case pair a key with odd
// coordinates.
OVRenPyInputEventV1 Pointer(uint32_t kind, float x, float y) {
  OVRenPyInputEventV1 e{};
  e.size = OV_RENPY_INPUT_EVENT_SIZE;
  e.type = kind;
  e.x = x;
  e.y = y;
  return e;
}

OVRenPyInputEventV1 Key(uint32_t kind, int32_t usage) {
  OVRenPyInputEventV1 e = Pointer(kind, 0, 0);
  e.code = usage;
  return e;
}

// Leaves the queue empty, so two calls in a row separate what was posted before and after the
// first.
std::vector<HostEvent> DrainAll() { return DrainHostEvents(); }

// Queues identical keys with code 4; a test that posts another code can then tell its own record
// from the filling. The gate must be open, or the assertion fails with the first key.
void FillQueue(size_t count) {
  const OVRenPyInputEventV1 key = Key(OV_RENPY_INPUT_KEY_DOWN, 4);
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(OVRenPySDL1HostEnqueueInput(&key), 0);
}

// Opens the gate for the tests that need a working queue. The gate tests use plain TEST instead,
// since they check the closed state a fresh process starts with.
class HostEvents : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OVRenPySDL1HostBeginMainLoop(), 0); }
};

TEST_F(HostEvents, FullQueueRefusesInputButTakesAStopAtTheFront) {
  FillQueue(OV_SDL1_EVENT_QUEUE_CAPACITY);
  const OVRenPyInputEventV1 key = Key(OV_RENPY_INPUT_KEY_DOWN, 5);
  EXPECT_EQ(OVRenPySDL1HostEnqueueInput(&key), 3);
  // A full queue refuses with 3 whether the record is input or lifecycle; the stop request that
  // follows is the exception.
  EXPECT_EQ(OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_LOW_MEMORY, nullptr), 3);
  EXPECT_EQ(OVRenPySDL1HostRequestStop(), 0);
  std::vector<HostEvent> all = DrainAll();
  // The stop goes beyond the capacity and is read before the keys already waiting. The last record
  // is still a key with code 4, so neither did the refused key 5 get in nor was an older key
  // pushed out to make room.
  ASSERT_EQ(all.size(), OV_SDL1_EVENT_QUEUE_CAPACITY + 1);
  EXPECT_EQ(all.front().type, static_cast<uint32_t>(OV_SDL1_EVENT_QUIT));
  EXPECT_EQ(all.back().input.code, 4);
}

TEST_F(HostEvents, TextIsAllOrNothingAgainstTheCapacity) {
  const std::string thousand(1000, 'a');
  const auto *bytes = reinterpret_cast<const uint8_t *>(thousand.data());
  // Text takes one record per code point. 25 keys and 1000 letters would be 1025 records, one too
  // many, so none of the letters is queued; with 24 keys the sum is exactly 1024 and the whole
  // text fits.
  FillQueue(25);
  EXPECT_EQ(OVRenPySDL1HostEnqueueText(bytes, 1000), 3);
  EXPECT_EQ(DrainAll().size(), 25u);
  FillQueue(24);
  EXPECT_EQ(OVRenPySDL1HostEnqueueText(bytes, 1000), 0);
  std::vector<HostEvent> all = DrainAll();
  ASSERT_EQ(all.size(), 1024u);
  // Indices 0 to 23 are the keys, so 24 is the first letter.
  EXPECT_EQ(all[24].type, static_cast<uint32_t>(OV_SDL1_EVENT_TEXT));
  EXPECT_EQ(all[24].code_point, static_cast<uint32_t>('a'));
}

// The refused rows sit right at the borders of the encoding. E0 9F BF would decode to U+07FF,
// which needs just two bytes; F0 8F BF BF to U+FFFF, which needs three; ED A0 80 to the surrogate
// U+D800; F4 90 80 80 to U+110000. On the accepted side C3 A9 gives (3 << 6) | 0x29 = 0xE9.
TEST_F(HostEvents, TextDecodesStrictUtf8) {
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    int result;
    std::vector<uint32_t> code_points;
  } cases[] = {
      {"nul", {0x00}, 0, {0}},
      {"two, three and four bytes", {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, 0, {0xE9, 0x20AC, 0x1F600}},
      {"largest", {0xF4, 0x8F, 0xBF, 0xBF}, 0, {0x10FFFF}},
      {"overlong nul", {0xC0, 0x80}, 1, {}},
      {"overlong three bytes", {0xE0, 0x9F, 0xBF}, 1, {}},
      {"overlong four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, 1, {}},
      {"surrogate", {0xED, 0xA0, 0x80}, 1, {}},
      {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, 1, {}},
      {"cut off", {0xE2, 0x82}, 1, {}},
      {"bad continuation", {0xC3, 0x28}, 1, {}},
      {"lone continuation", {0x80}, 1, {}},
      {"lead F5", {0xF5, 0x80, 0x80, 0x80}, 1, {}},
      {"valid then invalid queues nothing", {'o', 'k', 0xFF}, 1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OVRenPySDL1HostEnqueueText(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.result);
    std::vector<uint32_t> got;
    // Draining in each row checks that a refusal queued nothing and keeps one row's records out of
    // the next. In the last row the valid "ok" must not appear, so the text has to be checked in
    // full before its first record is queued.
    for (const HostEvent &e : DrainAll()) got.push_back(e.code_point);
    EXPECT_EQ(got, c.code_points);
  }
}

TEST_F(HostEvents, RefusesInvalidRecordsAndText) {
  // 1024 four-byte code points: the longest text fits the queue exactly; one byte more is refused.
  std::vector<uint8_t> long_text;
  for (int i = 0; i < 1024; ++i) long_text.insert(long_text.end(), {0xF0, 0x9F, 0x98, 0x80});
  long_text.push_back('x');
  // A null pointer is refused even with length 0, while a real pointer with length 0 is accepted
  // and adds no record, as the count of 1024 below confirms.
  EXPECT_EQ(OVRenPySDL1HostEnqueueText(nullptr, 0), 1);
  EXPECT_EQ(OVRenPySDL1HostEnqueueText(long_text.data(), OV_SDL1_TEXT_BYTES_MAX + 1), 1);
  EXPECT_EQ(OVRenPySDL1HostEnqueueText(long_text.data(), 0), 0);
  EXPECT_EQ(OVRenPySDL1HostEnqueueText(long_text.data(), OV_SDL1_TEXT_BYTES_MAX), 0);
  EXPECT_EQ(DrainAll().size(), 1024u);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Pointer coordinates must lie in 0 to 1 with both ends included; 1.0000001f is the next float
  // above 1. The comparison must also turn away NaN. For a key the coordinates are not examined at
  // all.
  struct Case {
    const char *name;
    OVRenPyInputEventV1 event;
    int result;
  } cases[] = {
      {"x just above 1", Pointer(OV_RENPY_INPUT_POINTER_DOWN, 1.0000001f, 0.5f), 1},
      {"NaN y", Pointer(OV_RENPY_INPUT_POINTER_MOVE, 0.5f, nan), 1},
      {"negative x", Pointer(OV_RENPY_INPUT_POINTER_UP, -0.1f, 0.5f), 1},
      {"corners", Pointer(OV_RENPY_INPUT_POINTER_CANCEL, 1.0f, 0.0f), 0},
      {"key with any coordinates", Pointer(OV_RENPY_INPUT_KEY_DOWN, nan, 7.0f), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OVRenPySDL1HostEnqueueInput(&c.event), c.result);
  }
  OVRenPyInputEventV1 short_event = Key(OV_RENPY_INPUT_KEY_DOWN, 4);
  // Size checks come one byte below the accepted value: 39 against 40 for the extended record, 15
  // against 16 for the lifecycle details.
  short_event.size = 39;
  EXPECT_EQ(OVRenPySDL1HostEnqueueInput(&short_event), 1);
  EXPECT_EQ(OVRenPySDL1HostEnqueueInput(nullptr), 1);
  OVRenPyExtendedInputEventV1 ext{};
  ext.size = 39;
  EXPECT_EQ(OVRenPySDL1HostEnqueueExtendedInput(&ext), 1);
  ext.size = 40;
  ext.x = nan;  // extended records are bounded by the pump, not here
  EXPECT_EQ(OVRenPySDL1HostEnqueueExtendedInput(&ext), 0);
  OVRenPyLifecycleDetailsV1 details{};
  details.size = 15;
  EXPECT_EQ(OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END, &details), 1);
  // The three are the corners row, the key row and the extended record of size 40; no refused call
  // left anything behind.
  EXPECT_EQ(DrainAll().size(), 3u);

  HostEvent small{};
  small.size = 111;
  ASSERT_EQ(OVRenPySDL1HostEnqueueInput(&cases[3].event), 0);
  // A record that is too small, or null, gives -1 without consuming the event: the pointer event
  // queued just before is still there for the drain.
  EXPECT_EQ(OVRenPySDL1HostDequeueEvent(&small), -1);
  EXPECT_EQ(OVRenPySDL1HostDequeueEvent(nullptr), -1);
  EXPECT_EQ(DrainAll().size(), 1u);
}

TEST_F(HostEvents, RecordsCarryTheirPayloadAtFixedOffsets) {
  OVRenPyInputEventV1 input = Pointer(OV_RENPY_INPUT_POINTER_DOWN, 0.25f, 0.75f);
  input.time_ms = 1234;
  OVRenPyExtendedInputEventV1 ext{};
  ext.size = 40;
  ext.type = OV_RENPY_EXT_WHEEL;
  ext.y = -2.0f;
  OVRenPyLifecycleDetailsV1 details{16, 1, 77};
  // Four posts through three entry points must come out in the order they went in, since the
  // checks below go by index.
  ASSERT_EQ(OVRenPySDL1HostEnqueueInput(&input), 0);
  ASSERT_EQ(OVRenPySDL1HostEnqueueExtendedInput(&ext), 0);
  ASSERT_EQ(OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END, &details), 0);
  ASSERT_EQ(OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_LOW_MEMORY, nullptr), 0);
  std::vector<HostEvent> all = DrainAll();
  ASSERT_EQ(all.size(), 4u);
  // Types are compared with plain numbers on purpose here: a renumbered constant would still match
  // itself, but not these.
  EXPECT_EQ(all[0].type, 1u);
  EXPECT_EQ(std::memcmp(&all[0].input, &input, sizeof input), 0);
  EXPECT_EQ(all[1].type, 5u);
  EXPECT_EQ(std::memcmp(&all[1].extended, &ext, sizeof ext), 0);
  EXPECT_EQ(all[2].type, 3u);
  EXPECT_EQ(all[2].lifecycle_type, 9u);
  EXPECT_EQ(all[2].lifecycle_details.detail, 77u);
  // The comparison runs over the whole record, padding and unused payload included, so the queue
  // has to clear a record before filling it. Stale bytes of an earlier event would fail here
  // although the named fields match.
  HostEvent zeros{};
  zeros.size = 112;
  zeros.type = 3;
  zeros.lifecycle_type = 5;
  EXPECT_EQ(std::memcmp(&all[3], &zeros, sizeof zeros), 0) << "unnamed bytes and absent details are 0";
}

TEST(HostEventGate, OpensOnceAndEndingDropsRecordsAndHidesTheKeyboard) {
  // Static because the callback is a plain function pointer: the lambda may not capture, and a
  // static can be used without capturing.
  static std::vector<int> keyboard;
  OVAndroidSDL1HostCallbacks callbacks{};
  callbacks.text_input = [](int on) {
    keyboard.push_back(on);
    return on;
  };
  OVAndroidSDL1BindCallbacks(&callbacks);
  const OVRenPyInputEventV1 key = Key(OV_RENPY_INPUT_KEY_DOWN, 4);
  EXPECT_EQ(OVRenPySDL1HostEnqueueInput(&key), 4) << "closed at load";
  EXPECT_EQ(OVRenPySDL1HostRequestStop(), 4);
  // While closed, input and stop are refused with 4, but a lifecycle event returns 0 although it
  // is not queued either.
  EXPECT_EQ(OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_PAUSE, nullptr), 0);
  EXPECT_EQ(OVRenPySDL1HostBeginMainLoop(), 0);
  EXPECT_EQ(DrainAll().size(), 0u) << "nothing was queued while closed";
  // A second begin without an end is refused with 4; the end, by contrast, may be repeated and
  // returns 0 both times.
  EXPECT_EQ(OVRenPySDL1HostBeginMainLoop(), 4);
  EXPECT_EQ(OVRenPySDL1HostBeginTextInput(), 0);
  EXPECT_EQ(OVRenPySDL1HostTextInputIsActive(), 1);
  EXPECT_EQ(OVRenPySDL1HostEnqueueInput(&key), 0);
  EXPECT_EQ(OVRenPySDL1HostEndMainLoop(), 0);
  EXPECT_EQ(OVRenPySDL1HostTextInputIsActive(), 0);
  EXPECT_EQ(OVRenPySDL1HostEndMainLoop(), 0);
  EXPECT_THAT(keyboard, ::testing::ElementsAre(1, 0)) << "hidden once, only when it was shown";
  // The key queued before the end is gone. The gate can then be opened again, so ending is not
  // final for the process.
  EXPECT_EQ(DrainAll().size(), 0u);
  EXPECT_EQ(OVRenPySDL1HostBeginMainLoop(), 0);
}

TEST(HostEventCallbacks, TextInputWithoutCallbackIsRefused) {
  EXPECT_EQ(OVRenPySDL1HostBeginTextInput(), 3);
  EXPECT_EQ(OVRenPySDL1HostTextInputIsActive(), 0);
  OVAndroidSDL1HostCallbacks callbacks{};
  // A callback that answers 0 counts as a keyboard that did not appear: the result is 3 and text
  // input stays inactive, just as with no callback bound.
  callbacks.text_input = [](int) { return 0; };
  OVAndroidSDL1BindCallbacks(&callbacks);
  EXPECT_EQ(OVRenPySDL1HostBeginTextInput(), 3);
  EXPECT_EQ(OVRenPySDL1HostTextInputIsActive(), 0);
}

TEST(HostEventCallbacks, CursorAndViewportAreScaledAndFiltered) {
  struct Cursor {
    float x, y;
    int visible;
  };
  static std::vector<Cursor> cursors;
  static std::vector<std::vector<int>> viewports;
  OVAndroidSDL1HostCallbacks callbacks{};
  callbacks.cursor = [](float x, float y, int visible) { cursors.push_back({x, y, visible}); };
  // Despite its [4] the parameter v is a pointer, so the values are copied during the call and the
  // pointer is not kept.
  callbacks.frame_viewport = [](int w, int h, const int32_t v[4]) { viewports.push_back({w, h, v[0], v[1], v[2], v[3]}); };
  OVAndroidSDL1BindCallbacks(&callbacks);
  // Positions are divided by the extent minus one, so the last pixel maps to exactly 1: 1919 /
  // 1919 across and 540 / 1079 down.
  OVRenPySDL1HostUpdateControllerCursor(1919, 540, 1920, 1080, 1);
  // Extents of 1 and 0 would make that divisor 0 and -1. The callback still runs, with x at 0 and
  // the cursor hidden.
  OVRenPySDL1HostUpdateControllerCursor(5, 5, 1, 0, 1);
  ASSERT_EQ(cursors.size(), 2u);
  EXPECT_FLOAT_EQ(cursors[0].x, 1.0f);
  EXPECT_FLOAT_EQ(cursors[0].y, 540.0f / 1079.0f);
  EXPECT_EQ(cursors[0].visible, 1);
  EXPECT_EQ(cursors[1].x, 0.0f);
  EXPECT_EQ(cursors[1].visible, 0) << "no extent, not visible";
  const int viewport[4] = {0, 0, 640, 480};
  OVRenPySDL1HostReportFrameViewport(640, 480, viewport);
  OVRenPySDL1HostReportFrameViewport(0, 480, viewport);
  OVRenPySDL1HostReportFrameViewport(640, 480, nullptr);
  // Just the first of the three reports arrives: a width of 0 or a null viewport is dropped before
  // the callback.
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(viewports[0], (std::vector<int>{640, 480, 0, 0, 640, 480}));
  OVAndroidSDL1BindCallbacks(nullptr);
  OVRenPySDL1HostUpdateControllerCursor(0, 0, 10, 10, 1);
  EXPECT_EQ(cursors.size(), 2u) << "a null table unbinds";
}

// Whether a stream exists (audio open) tells the policy's audio activity.
bool AudioPlaying() {
  const int32_t serial = ov_platform_aaudio_last_serial();
  OVPlatformAAudioStreamInfo info{};
  // The order of the conditions matters: the record is looked at only after a stream is known to
  // exist and the query has succeeded.
  return serial != 0 && ov_platform_aaudio_stream_info(serial, &info) == 0 && !info.closed && info.started;
}

// Steps are written as lifecycle numbers: 1 is stop, 2 pause, 3 resume, 4 start, 6 quit, 8 and 9
// the begin and end of an interruption. Pause, stop and interruption silence independently: after
// a stop, resume alone does not bring the sound back, and keep-audio overrides pause and stop but
// not an interruption. Ending an interruption unmutes unless its details carry 0 in the second
// field.
TEST(HostLifecyclePolicy, TableOfAudioActivity) {
  HostAudioSpec spec{32, 44100, 2, 16, 1, 1, 4096, 0, {}};
  ASSERT_EQ(OVRenPySDL1HostOpenAudio(&spec), 0);
  const OVRenPyLifecycleDetailsV1 resume{16, 1, 1};
  const OVRenPyLifecycleDetailsV1 stay_muted{16, 0, 1};
  struct Step {
    uint32_t type;
    const OVRenPyLifecycleDetailsV1 *details;
    bool playing;
  };
  struct Case {
    const char *name;
    bool keep_audio;
    std::vector<Step> steps;
  } cases[] = {
      {"pause stops sound", false, {{2, nullptr, false}, {3, nullptr, true}}},
      {"stop then resume keeps stopped until start", false, {{1, nullptr, false}, {3, nullptr, false}, {4, nullptr, true}}},
      {"quit stops sound", false, {{6, nullptr, false}}},
      {"keep-audio plays through pause and stop", true, {{2, nullptr, true}, {1, nullptr, true}}},
      {"interruption mutes even with keep-audio", true, {{8, nullptr, false}, {9, &stay_muted, false}, {9, &resume, true}}},
      {"interruption end without details unmutes", false, {{8, nullptr, false}, {9, nullptr, true}}},
      {"output restart unmutes", false, {{8, nullptr, false}, {10, nullptr, true}}},
      {"low memory and surface change leave sound", false, {{5, nullptr, true}, {7, nullptr, true}, {11, nullptr, true}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OVAndroidSDL1SetKeepAudioInBackground(c.keep_audio ? 1 : 0);
    // Configuring has to undo what the previous row left: the quit row ends in silence, yet the
    // next one must start with sound playing.
    ASSERT_EQ(OVRenPySDL1HostConfigureAudioPolicy(), 0);
    ASSERT_TRUE(AudioPlaying());
    for (const Step &step : c.steps) {
      SCOPED_TRACE(step.type);
      // The gate is never opened in this test, so the audio policy has to work on events that are
      // not queued.
      EXPECT_EQ(OVRenPySDL1HostForwardLifecycle(step.type, step.details), 0);
      EXPECT_EQ(AudioPlaying(), step.playing);
    }
  }
  OVRenPySDL1HostCloseAudio();
}

// Java threads post stop requests, keep-audio changes and lifecycle events at any moment while
// the engine thread opens and closes the gate and drains: every record taken out is whole, and a
// closed gate takes nothing.
TEST(HostEventThreads, JavaThreadsPostWhileTheEngineRunsTheGate) {
  std::atomic<bool> done{false};
  std::vector<std::thread> java;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it; done is captured by
    // reference and outlives the threads, which are joined before the test ends.
    java.emplace_back([t, &done] {
      const OVRenPyLifecycleDetailsV1 details{16, 1, 7};
      for (int i = 0; !done.load(); ++i) {
        // Adding t starts the threads on different calls. It also fixes the parity of i in the
        // keep-audio case: threads 0 and 2 always post 1, threads 1 and 3 always post 0, so the
        // setting flips between threads.
        switch ((i + t) % 4) {
          case 0: OVRenPySDL1HostRequestStop(); break;
          case 1: OVAndroidSDL1SetKeepAudioInBackground(i & 1); break;
          case 2: OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_SURFACE_CHANGED, nullptr); break;
          default: OVRenPySDL1HostForwardLifecycle(OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END, &details); break;
        }
        // Stop requests are never refused for capacity: Java calls in often, not in a tight loop.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
  }
  size_t taken = 0;
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(OVRenPySDL1HostBeginMainLoop(), 0);
    for (int k = 0; k < 20; ++k) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));  // the game draws a frame
      HostEvent e{};
      e.size = OV_SDL1_HOST_EVENT_SIZE;
      if (OVRenPySDL1HostDequeueEvent(&e) == 1) {
        ASSERT_EQ(e.size, OV_SDL1_HOST_EVENT_SIZE);
        ASSERT_TRUE(e.type == OV_SDL1_EVENT_QUIT || e.type == OV_SDL1_EVENT_LIFECYCLE) << e.type;
        if (e.type == OV_SDL1_EVENT_LIFECYCLE) {
          // The posters send detail 7 with lifecycle 9, so another value here would mean a record
          // mixed from two posts or read half written.
          ASSERT_TRUE(e.lifecycle_type == 7 || (e.lifecycle_type == 9 && e.lifecycle_details.detail == 7));
        }
        ++taken;
      }
    }
    ASSERT_EQ(OVRenPySDL1HostEndMainLoop(), 0);
    // The posters are still running, so an empty queue also shows that nothing slips in after the
    // gate has closed.
    ASSERT_TRUE(DrainHostEvents().empty()) << "ending the loop empties the queue";
  }
  // Must be set before the joins, since the poster loops end only on this flag.
  done = true;
  for (std::thread &t : java) t.join();
  // Without this the test could pass with an idle queue and no record ever checked.
  EXPECT_GT(taken, 0u);
}

}  // namespace

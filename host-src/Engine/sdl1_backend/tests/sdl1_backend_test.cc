// The SDL 1.2 media backend over the real SDL 1.2 layer (libov_vn_sdl1) and its core; each case
// in its own process (the layer's queue and the core are process-wide).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_queue_drain.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_host.h"
#include "recording_runtime.h"
#include "sdl1_backend.h"
#include "sdl1_core_session.h"
#include "sdl1_fixture.h"

namespace {

const OVRenPyMediaBackendV1 &backend() { return *OVRenPySDL1MediaBackend(); }

// Makes a command event with everything else zero; tests that need an ordinary event change its
// type afterwards.
OVRenPyInputEventV1 command(int32_t code, uint64_t time_ms) {
  OVRenPyInputEventV1 e{};
  e.size = OV_RENPY_INPUT_EVENT_SIZE;
  e.type = 7;
  e.time_ms = time_ms;
  e.code = code;
  return e;
}

TEST(Sdl1Backend, TheTableNamesTheBackendAndForwardsToTheLayer) {
  const OVRenPyMediaBackendV1 &b = backend();
  EXPECT_EQ(b.magic, OV_RENPY_MEDIA_BACKEND_MAGIC);
  EXPECT_EQ(b.version, 0x00010001u);
  EXPECT_EQ(b.size, 136u);
  EXPECT_STREQ(b.name, "media-backend-sdl1");
  EXPECT_STREQ(b.variant, "shared-ios-sdl1");
  EXPECT_EQ(b.capabilities, 1u);
  EXPECT_EQ(b.send_extended_input, &OVRenPySDL1HostEnqueueExtendedInput);
  EXPECT_EQ(b.check_version(), OV_RENPY_STATUS_OK) << "the layer this substrate was built with";
  // Only the address is used, as a non-null view; a null view is refused with 1.
  int view = 0;
  EXPECT_EQ(b.bind(nullptr), 1);
  EXPECT_EQ(b.bind(&view), 0);
  EXPECT_EQ(b.begin_main_loop(), 0);
  // Three bytes but two characters, since é takes two bytes in UTF-8. With the stop request that
  // makes three events, the stop first although it was sent last.
  EXPECT_EQ(b.send_text("hé", 3), 0);
  EXPECT_EQ(b.request_stop(), 0);
  std::vector<HostEvent> events = DrainHostEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, static_cast<uint32_t>(OV_SDL1_EVENT_QUIT)) << "a stop goes to the front";
  EXPECT_EQ(events[1].code_point, static_cast<uint32_t>('h'));
  EXPECT_EQ(events[2].code_point, 0xE9u);
  // Passing no runtime is allowed, and status 0 comes back because nothing needed tearing down.
  EXPECT_EQ(b.end_main_loop(nullptr, 0), 0);
  EXPECT_EQ(b.unbind(&view), 0);
}

// A plain function pointer is enough, as the lambdas capture nothing.
struct DescriptorCase {
  const char *name;
  void (*change)(OVRenPySDL1DriverDescriptorV1 &);
};

TEST(Sdl1Backend, OnlyTheExactDriverBuildIsAccepted) {
  // Static storage lets a lambda without captures use the string, and keeps its characters alive
  // while the descriptor points at them.
  static const std::string other_b(64, 'a');
  const DescriptorCase cases[] = {
      {"magic", [](OVRenPySDL1DriverDescriptorV1 &d) { d.magic = 0; }},
      {"version 1.1", [](OVRenPySDL1DriverDescriptorV1 &d) { d.version = 0x00010001u; }},
      {"size", [](OVRenPySDL1DriverDescriptorV1 &d) { d.size = 55; }},
      {"identity B", [](OVRenPySDL1DriverDescriptorV1 &d) { d.build_identity_b = other_b.c_str(); }},
      {"identity A cut", [](OVRenPySDL1DriverDescriptorV1 &d) { d.build_identity_a = "0"; }},
      {"no WasInit", [](OVRenPySDL1DriverDescriptorV1 &d) { d.WasInit = nullptr; }},
      {"no VideoActive", [](OVRenPySDL1DriverDescriptorV1 &d) { d.VideoActive = nullptr; }},
      {"no Quit", [](OVRenPySDL1DriverDescriptorV1 &d) { d.Quit = nullptr; }},
  };
  OVRenPySDL1DriverDescriptorV1 copy = *__real_OVRenPySDL1ExactDriverDescriptor();
  RuntimeRecord &record = runtime_record();
  record.replace_descriptor = true;
  // The replacement points at the local copy, so each later edit of the copy is what the backend
  // reads next.
  record.descriptor = &copy;
  // Shows that the contents are compared, not the descriptor's address; otherwise the refusals
  // below would prove nothing.
  EXPECT_EQ(backend().check_version(), OV_RENPY_STATUS_OK) << "an equal copy";
  for (const DescriptorCase &c : cases) {
    // Restores the real values first, so each case has a single wrong field.
    copy = *__real_OVRenPySDL1ExactDriverDescriptor();
    c.change(copy);
    EXPECT_EQ(backend().check_version(), OV_RENPY_STATUS_MEDIA_VERSION) << c.name;
  }
  // With the replacement still on, this stands for a driver that has no descriptor at all.
  record.descriptor = nullptr;
  EXPECT_EQ(backend().check_version(), OV_RENPY_STATUS_MEDIA_VERSION);
}

TEST(Sdl1Backend, HostCommandsBecomeAKeyTapOrTheKeyboard) {
  ov_sdl1_test_host_start(320, 200);
  const OVRenPyMediaBackendV1 &b = backend();
  // Command 5 becomes two events, down then up, both with key code 22 and the command's time of
  // 1234.
  OVRenPyInputEventV1 tap = command(5, 1234);
  EXPECT_EQ(b.send_input(&tap), 0);
  std::vector<HostEvent> events = DrainHostEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].input.type, static_cast<uint32_t>(OV_RENPY_INPUT_KEY_DOWN));
  EXPECT_EQ(events[1].input.type, static_cast<uint32_t>(OV_RENPY_INPUT_KEY_UP));
  for (const HostEvent &e : events) {
    EXPECT_EQ(e.input.code, 22);
    EXPECT_EQ(e.input.time_ms, 1234u);
    EXPECT_EQ(e.input.pointer_id, 0);
  }
  // Command 6 switches text input on directly and puts nothing in the queue, as the empty drain
  // further down confirms.
  OVRenPyInputEventV1 keyboard = command(6, 0);
  EXPECT_EQ(b.send_input(&keyboard), 0) << "the fixture's host turns text input on";
  EXPECT_EQ(OVRenPySDL1HostTextInputIsActive(), 1);
  // Codes other than 5 and 6 are refused with 1 and must not reach the layer.
  for (int32_t code : {0, 2, 3, 11}) {
    OVRenPyInputEventV1 other = command(code, 0);
    EXPECT_EQ(b.send_input(&other), 1) << code;
  }
  EXPECT_EQ(b.send_input(nullptr), 1);
  EXPECT_TRUE(DrainHostEvents().empty());
  // Pointer and key events go to the layer unchanged; the layer judges them.
  OVRenPyInputEventV1 key = command(4, 9);
  // With the type changed, code 4 is a key and no longer a command, so the event must arrive byte
  // for byte.
  key.type = OV_RENPY_INPUT_KEY_DOWN;
  EXPECT_EQ(b.send_input(&key), 0);
  events = DrainHostEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::memcmp(&events[0].input, &key, sizeof key), 0);
  key.modifiers = 1;
  // Compares with the layer's own answer, so the test holds whichever way the layer treats
  // modifiers.
  EXPECT_EQ(b.send_input(&key), OVRenPySDL1HostEnqueueInput(&key));
  ov_sdl1_test_host_stop();
}

TEST(Sdl1Backend, WhatTheEngineLeftOpenIsTornDownOnceAndTheStatusKept) {
  ov_sdl1_test_host_start(320, 200);
  ASSERT_EQ(sdl1_core_open_video_and_audio(), 0);
  // Makes sure something really is open; without it the teardown checks could pass with nothing to
  // close.
  ASSERT_NE(sdl1_core_was_init(), 0u);
  RuntimeRecord &record = runtime_record();
  // The cast is enough because the recorder ignores the pointer and the backend only tests it for
  // null. As 6 is also the failure status, the empty error list below is what shows that the
  // session's status was passed on.
  EXPECT_EQ(backend().end_main_loop(reinterpret_cast<RenPyRuntime *>(&record), 6), 6) << "the session's own status";
  ASSERT_EQ(record.logs.size(), 1u);
  EXPECT_EQ(record.logs[0].first, 2u);
  EXPECT_EQ(record.logs[0].second, "Selected SDL 1 backend remained active; forcing subsystem teardown.");
  EXPECT_TRUE(record.errors.empty());
  EXPECT_EQ(sdl1_core_was_init(), 0u);
  EXPECT_EQ(OVRenPySDL1HostHasGL(), 0);
  EXPECT_EQ(OVRenPySDL1HostTextInputIsActive(), 0);
  // Nothing left: no warning the next time.
  EXPECT_EQ(backend().end_main_loop(reinterpret_cast<RenPyRuntime *>(&record), 0), 0);
  EXPECT_EQ(record.logs.size(), 1u);
  ov_sdl1_test_host_stop();
}

TEST(Sdl1Backend, ALostDriverBindingFailsEvenACleanSession) {
  RuntimeRecord &record = runtime_record();
  record.replace_descriptor = true;
  // Replacing the descriptor with null makes the lookup in the teardown fail, although no session
  // was started.
  record.descriptor = nullptr;
  // A status of 0 goes in and 6 comes out. The log stays empty because the function returns before
  // it looks for open subsystems.
  EXPECT_EQ(backend().end_main_loop(reinterpret_cast<RenPyRuntime *>(&record), 0), 6);
  EXPECT_EQ(record.errors, (std::vector<std::string>{"selected SDL 1 backend lost its exact driver binding"}));
  EXPECT_TRUE(record.logs.empty());
}

}  // namespace

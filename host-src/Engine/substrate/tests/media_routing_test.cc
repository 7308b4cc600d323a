// The routing entries: their thread and state checks, pointer tracking, host commands turned into
// control actions, the text rule and extended input.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "fake_host_bridge.h"
#include "fake_media_backend.h"
#include "substrate_test_support.h"

namespace {

#define ROUTING_SUITE OV_ABI_SUITE(MediaRouting)
class ROUTING_SUITE : public RuntimeTest {
 protected:
  // A running session whose runner holds the control channel.
  RenPyRuntime *session() {
    RenPyRuntime *rt = running_runtime();
    EXPECT_EQ(seams->claim_control_channel(rt), 0);
    return rt;
  }
  // The event starts zeroed, so modifiers stays 0 unless a test sets it; a nonzero value would get
  // the event refused whatever its type.
  static OVRenPyInputEventV1 input(uint32_t type, int32_t pointer = 0, int32_t code = 0) {
    OVRenPyInputEventV1 e{};
    e.size = sizeof e;
    e.type = type;
    e.pointer_id = pointer;
    e.code = code;
    return e;
  }
  int send(RenPyRuntime *rt, uint32_t type, int32_t pointer = 0, int32_t code = 0) {
    OVRenPyInputEventV1 e = input(type, pointer, code);
    return api->send_input(rt, &e);
  }
};

// Walks both entries through a null runtime, a runtime without a view, the wrong thread, a bound
// runtime and a destroyed one, expecting a distinct status for each kind of misuse.
TEST_F(ROUTING_SUITE, GeometryAndLifecycleNeedABoundRuntimeOnTheMainThread) {
  OVRenPyHostGeometryV1 geometry{};
  geometry.size = sizeof geometry;
  EXPECT_EQ(api->update_host_geometry(nullptr, &geometry), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(api->forward_lifecycle_with_details(nullptr, 1, nullptr), OV_RENPY_STATUS_INVALID);

  OVRenPyRuntimeCreateParamsV1 p = params();
  // Without a host view, create still succeeds but leaves the runtime unbound, which both entries
  // report as a wrong state.
  p.host_view = nullptr;
  RenPyRuntime *unbound = nullptr;
  ASSERT_EQ(api->create(&p, nullptr, &unbound), OV_RENPY_STATUS_OK);
  EXPECT_EQ(api->update_host_geometry(unbound, &geometry), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(api->forward_lifecycle_with_details(unbound, 1, nullptr), OV_RENPY_STATUS_WRONG_STATE);
  destroy_and_free(unbound);
  // The second runtime needs a bound set again, now that the first one has been destroyed.
  ASSERT_EQ(bind_set(), OV_RENPY_STATUS_OK);

  RenPyRuntime *rt = create_runtime();  // state 1 is enough
  int off_main = -1;
  // The thread is joined at once, so off_main is written before it is read and the captured locals
  // outlive the call.
  std::thread([&] { off_main = api->update_host_geometry(rt, &geometry); }).join();
  EXPECT_EQ(off_main, OV_RENPY_STATUS_NOT_MAIN_THREAD);
  EXPECT_EQ(api->update_host_geometry(rt, &geometry), 0);
  EXPECT_EQ(api->forward_lifecycle_with_details(rt, OV_RENPY_LIFECYCLE_LOW_MEMORY, nullptr), 0);
  // Of the null, unbound, off-thread and main-thread geometry calls, only the last may reach the
  // backend, hence a count of 1.
  EXPECT_EQ(fake_backend::calls().update_geometry, 1);
  EXPECT_EQ(fake_backend::calls().last_lifecycle, static_cast<uint32_t>(OV_RENPY_LIFECYCLE_LOW_MEMORY));
  // The refused unbind keeps the handle usable, so the two calls after destroy can report a wrong
  // state.
  fake_backend::results().unbind = 1;  // keep the runtime after destroy
  api->destroy(rt);
  EXPECT_EQ(api->update_host_geometry(rt, &geometry), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(api->forward_lifecycle_with_details(rt, 1, nullptr), OV_RENPY_STATUS_WRONG_STATE);
}

TEST_F(ROUTING_SUITE, InputWaitsForTheRunningStateAndRefusesModifiers) {
  RenPyRuntime *rt = started_runtime();
  EXPECT_EQ(send(rt, OV_RENPY_INPUT_KEY_DOWN, 0, 4), OV_RENPY_STATUS_WRONG_STATE) << "state 2";
  EXPECT_EQ(api->send_text(rt, "a", 1), OV_RENPY_STATUS_WRONG_STATE);
  seams->enter_running(rt);
  // Each of the types 1 to 7 is refused for its modifiers alone, although the runtime is already
  // running.
  for (uint32_t type = 1; type <= 7; ++type) {
    OVRenPyInputEventV1 e = input(type);
    e.modifiers = 1;
    EXPECT_EQ(api->send_input(rt, &e), OV_RENPY_STATUS_INPUT_REFUSED) << "type " << type;
  }
  // The size field is checked as well: the same key event is invalid with 39 there and accepted
  // right after with its full size.
  OVRenPyInputEventV1 shortened = input(OV_RENPY_INPUT_KEY_DOWN, 0, 4);
  shortened.size = 39;
  EXPECT_EQ(api->send_input(rt, &shortened), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(send(rt, OV_RENPY_INPUT_KEY_DOWN, 0, 4), 0);
  ASSERT_EQ(api->request_stop(rt), OV_RENPY_STATUS_OK);
  EXPECT_EQ(send(rt, OV_RENPY_INPUT_KEY_UP, 0, 4), 0) << "state 4 still routes";
  // The two are the key down while running and the key up after the stop request; the refused
  // events ended in the runtime.
  EXPECT_EQ(fake_backend::calls().send_input, 2);
}

// The steps are one continuous history, so each row depends on the pointer state left by the rows
// above and cannot be moved alone. A second down of the held pointer is a wrong state, while a
// down of another pointer is refused. The backend's answer decides whether tracking changes: an up
// refused with 6 leaves pointer 0 held until the cancel, and a down refused with 6 leaves pointer
// 1 untracked, so its move fails.
TEST_F(ROUTING_SUITE, OnePointerAtATime) {
  RenPyRuntime *rt = session();
  struct Step {
    const char *name;
    uint32_t type;
    int32_t pointer;
    int backend_answer, expected;
  } steps[] = {
      {"move before down", OV_RENPY_INPUT_POINTER_MOVE, 0, 0, OV_RENPY_STATUS_WRONG_STATE},
      {"negative id", OV_RENPY_INPUT_POINTER_DOWN, -1, 0, OV_RENPY_STATUS_INVALID},
      {"down 0", OV_RENPY_INPUT_POINTER_DOWN, 0, 0, 0},
      {"down 0 again", OV_RENPY_INPUT_POINTER_DOWN, 0, 0, OV_RENPY_STATUS_WRONG_STATE},
      {"down 1 meanwhile", OV_RENPY_INPUT_POINTER_DOWN, 1, 0, OV_RENPY_STATUS_INPUT_REFUSED},
      {"move 1", OV_RENPY_INPUT_POINTER_MOVE, 1, 0, OV_RENPY_STATUS_WRONG_STATE},
      {"move 0", OV_RENPY_INPUT_POINTER_MOVE, 0, 0, 0},
      {"up 0 refused by the backend", OV_RENPY_INPUT_POINTER_UP, 0, 6, 6},
      {"still down", OV_RENPY_INPUT_POINTER_DOWN, 1, 0, OV_RENPY_STATUS_INPUT_REFUSED},
      {"cancel 0", OV_RENPY_INPUT_POINTER_CANCEL, 0, 0, 0},
      {"up after release", OV_RENPY_INPUT_POINTER_UP, 0, 0, OV_RENPY_STATUS_WRONG_STATE},
      {"down 1 refused by the backend", OV_RENPY_INPUT_POINTER_DOWN, 1, 6, 6},
      {"move 1 after refused down", OV_RENPY_INPUT_POINTER_MOVE, 1, 0, OV_RENPY_STATUS_WRONG_STATE},
      {"down 1", OV_RENPY_INPUT_POINTER_DOWN, 1, 0, 0},
      {"up 1", OV_RENPY_INPUT_POINTER_UP, 1, 0, 0},
  };
  for (const Step &s : steps) {
    // Set on each step, so a refusal of 6 does not carry over into the next row.
    fake_backend::results().send_input = s.backend_answer;
    EXPECT_EQ(send(rt, s.type, s.pointer), s.expected) << s.name;
  }
}

// What releases every held input in the backend also releases the runtime's pointer; a refused
// release leaves it held.
TEST_F(ROUTING_SUITE, ResetsReleaseTheTrackedPointer) {
  RenPyRuntime *rt = session();
  // Marks the row that takes the extended input path; the other rows need a lifecycle value that
  // differs from 0.
  constexpr uint32_t kExtendedReset = 0;
  struct Row {
    const char *name;
    uint32_t lifecycle;  // kExtendedReset: the extended reset instead
    int backend_answer;
    bool released;
  } rows[] = {
      {"extended reset", kExtendedReset, 0, true},
      {"host stop step", OV_RENPY_LIFECYCLE_STOP, 0, true},
      {"host pause step", OV_RENPY_LIFECYCLE_PAUSE, 0, true},
      {"host resume step", OV_RENPY_LIFECYCLE_RESUME, 0, false},
      {"pause step refused", OV_RENPY_LIFECYCLE_PAUSE, 6, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    fake_backend::results().send_input = 0;
    // Each row starts by pressing pointer 3, which works only if the row before ended with it
    // released.
    ASSERT_EQ(send(rt, OV_RENPY_INPUT_POINTER_DOWN, 3), 0);
    // Both paths get the row's answer, since the row decides which of the two handlers is called.
    fake_backend::results().send_extended_input = row.backend_answer;
    fake_backend::results().forward_lifecycle = row.backend_answer;
    OVRenPyExtendedInputEventV1 reset{};
    reset.size = sizeof reset;
    reset.type = OV_RENPY_EXT_RESET_INPUT;
    EXPECT_EQ(row.lifecycle == kExtendedReset ? api->send_extended_input(rt, &reset)
                                              : api->forward_lifecycle_with_details(rt, row.lifecycle, nullptr),
              row.backend_answer);
    fake_backend::results().send_extended_input = 0;
    fake_backend::results().forward_lifecycle = 0;
    // This second down is the probe. A released pointer accepts it with 0, and a held one answers
    // wrong state, as for a repeated down. Either way pointer 3 is down afterwards, so the up
    // below succeeds and clears the state for the next row.
    EXPECT_EQ(send(rt, OV_RENPY_INPUT_POINTER_DOWN, 3), row.released ? 0 : OV_RENPY_STATUS_WRONG_STATE);
    ASSERT_EQ(send(rt, OV_RENPY_INPUT_POINTER_UP, 3), 0);
  }
}

TEST_F(ROUTING_SUITE, HostCommandsBecomeControlActions) {
  // Uses running_runtime rather than session, because session would claim the control channel and
  // hide the refusal checked first.
  RenPyRuntime *rt = running_runtime();
  EXPECT_EQ(send(rt, OV_RENPY_INPUT_HOST_COMMAND, 0, OV_RENPY_HOST_COMMAND_SKIP_UNREAD), OV_RENPY_STATUS_WRONG_STATE)
      << "no control channel is claimed";
  ASSERT_EQ(seams->claim_control_channel(rt), 0);
  struct Case {
    int32_t detail;
    uint32_t actions_after;
  } cases[] = {
      {OV_RENPY_HOST_COMMAND_SKIP_READ_ONLY, 512}, {OV_RENPY_HOST_COMMAND_SKIP_UNREAD, 256},
      {OV_RENPY_HOST_COMMAND_TOGGLE_AUTO, 256 | 2}, {OV_RENPY_HOST_COMMAND_ACTION_4, 256 | 2 | 4},
      {OV_RENPY_HOST_COMMAND_ACTION_8, 256 | 8 | 4 | 2}, {OV_RENPY_HOST_COMMAND_ACTION_16, 256 | 16 | 8 | 4 | 2},
      {OV_RENPY_HOST_COMMAND_TOGGLE_AUTO, 256 | 16 | 8 | 4},
  };
  // The actions accumulate across the rows as 512, 256, 258, 262, 270, 286 and 284. The two skip
  // modes replace each other, the numbered actions add their bit, and the second auto toggle takes
  // the 2 out again (286 - 2 = 284).
  for (const Case &c : cases) {
    EXPECT_EQ(send(rt, OV_RENPY_INPUT_HOST_COMMAND, 0, c.detail), 0) << "detail " << c.detail;
    EXPECT_EQ(seams->control_actions(rt), c.actions_after) << "detail " << c.detail;
  }
  // The seven commands so far changed only the control actions; the backend sees its first event
  // with the key tap below.
  EXPECT_EQ(fake_backend::calls().send_input, 0);
  EXPECT_EQ(send(rt, OV_RENPY_INPUT_HOST_COMMAND, 0, OV_RENPY_HOST_COMMAND_TAP_KEY_22), 0);
  EXPECT_EQ(fake_backend::calls().send_input, 1) << "detail 5 belongs to the backend";
}

TEST_F(ROUTING_SUITE, TextMustBeShortPrintableUtf8) {
  RenPyRuntime *rt = running_runtime();
  std::string longest(4096, 'x'), too_long(4097, 'x');
  // bytes is a std::string so that a row can carry an embedded NUL with an explicit length.
  // Several rejected rows are well-shaped but encode something forbidden: C0 AF is an overlong
  // "/", ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one past the last code
  // point.
  struct Case {
    const char *name;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"plain", "hello", true},
      {"e acute", "\xC3\xA9", true},
      {"4096 bytes", longest, true},
      {"astral", "\xF0\x9F\x98\x80", true},
      {"empty", "", false},
      {"4097 bytes", too_long, false},
      {"U+0085", "\xC2\x85", false},
      {"cut sequence", "\xE0\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lone continuation", "\x80", false},
      {"control", std::string("a\x01", 2), false},
      {"NUL", std::string("a\0b", 3), false},
      {"delete", "\x7F", false},
      {"cut at the end", "ab\xC3", false},
  };
  // Counts the accepted rows, four here, so the last check shows that none of the rejected texts
  // reached the backend.
  int routed = 0;
  for (const Case &c : cases) {
    int answer = api->send_text(rt, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(answer, c.accepted ? 0 : OV_RENPY_STATUS_INVALID) << c.name;
    routed += c.accepted;
  }
  EXPECT_EQ(api->send_text(rt, nullptr, 1), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(fake_backend::calls().send_text, routed);
}

// A reset is exempt from the wait for the running state, while a wheel event is accepted only
// between enter_running and the stop request. That is stricter than send_input, which still routes
// a key up in state 4.
TEST_F(ROUTING_SUITE, ExtendedInputRules) {
  RenPyRuntime *rt = started_runtime();
  OVRenPyExtendedInputEventV1 e{};
  e.size = sizeof e;
  e.type = OV_RENPY_EXT_RESET_INPUT;
  EXPECT_EQ(api->send_extended_input(rt, &e), 0) << "a reset goes through in state 2";
  e.type = OV_RENPY_EXT_WHEEL;
  EXPECT_EQ(api->send_extended_input(rt, &e), OV_RENPY_STATUS_WRONG_STATE) << "state 2";
  seams->enter_running(rt);
  EXPECT_EQ(api->send_extended_input(rt, &e), 0);
  e.reserved = 1;
  EXPECT_EQ(api->send_extended_input(rt, &e), OV_RENPY_STATUS_INVALID);
  // Cleared again so that the refusal after the stop can only come from the state, not from the
  // reserved field.
  e.reserved = 0;
  ASSERT_EQ(api->request_stop(rt), OV_RENPY_STATUS_OK);
  EXPECT_EQ(api->send_extended_input(rt, &e), OV_RENPY_STATUS_WRONG_STATE) << "state 4";
  // The two are the reset in state 2 and the wheel event while running.
  EXPECT_EQ(fake_backend::calls().send_extended_input, 2);
  EXPECT_EQ(api->input_capabilities(rt), fake_backend::kCapabilities);
  EXPECT_EQ(api->input_capabilities(nullptr), 0u);
}

TEST_F(ROUTING_SUITE, ExtendedInputWithoutAHandlerIsRefused) {
  // The handler has to be removed before the runtime is created, as the record may be edited only
  // until then.
  fake_backend::record().send_extended_input = nullptr;
  RenPyRuntime *rt = running_runtime();
  OVRenPyExtendedInputEventV1 e{};
  e.size = sizeof e;
  e.type = OV_RENPY_EXT_RESET_INPUT;
  // The runtime is running and the event is a plain reset, so the missing handler is the only
  // ground for the refusal.
  EXPECT_EQ(api->send_extended_input(rt, &e), OV_RENPY_STATUS_INPUT_REFUSED);
}

}  // namespace

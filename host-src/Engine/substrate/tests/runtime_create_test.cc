// create: its checks in order, the module set claim and release, the backend choice and bind,
// and the one-runtime-per-process rule.
#include <gtest/gtest.h>

#include <thread>

#include "fake_host_bridge.h"
#include "fake_media_backend.h"
#include "fake_module_set.h"
#include "substrate_test_support.h"

namespace {

// Drives create with refused and accepted records and checks what each call leaves behind: the out
// pointer, the current runtime, the module set binding and the fake backend's call counts. The
// tests pin the order inside create: the records are checked first, then the set is taken, then a
// backend is chosen, and last the backend is bound to the host view. A refusal at the first step
// leaves the set bound, while a failure at the later steps gives it back. A test that goes on
// after such a later failure therefore calls bind_set() before its next create.
#define CREATE_SUITE OV_ABI_SUITE(RuntimeCreate)
// Tests here begin with the module set already bound; the one that needs an unbound set has to
// unbind it first.
class CREATE_SUITE : public RuntimeTest {
 protected:
  // create with the given records; *out starts as a sentinel and must come back null on failure.
  int create_with(const OVRenPyRuntimeCreateParamsV1 *p, const OVRenPyRuntimeHostCallbacksV1 *c,
                  RenPyRuntime **out) {
    *out = reinterpret_cast<RenPyRuntime *>(0x1);
    // A create that fails without writing *out would leave 0x1 there, and the callers' null checks
    // would catch it. A variable that started as null could not show the difference.
    return api->create(p, c, out);
  }
};

// Nine refusals run in a row with no bind_set() between them, and the create at the end still
// works. That is possible only if the record checks come before the set is taken.
TEST_F(CREATE_SUITE, RefusedRecordsLeaveTheSetBoundForALaterCreate) {
  // edit receives both records, so a row can damage either one. The null params row has no edit
  // because its record is not passed at all. Versions hold the major number in the high 16 bits
  // and the minor in the low 16, so 0x00010013 is 1.19 (0x13 = 19).
  struct Case {
    const char *name;
    void (*edit)(OVRenPyRuntimeCreateParamsV1 *, OVRenPyRuntimeHostCallbacksV1 *);
    bool null_params;
    int expected;
  } cases[] = {
      {"null params", nullptr, true, OV_RENPY_STATUS_INVALID},
      {"size 7", [](OVRenPyRuntimeCreateParamsV1 *p, OVRenPyRuntimeHostCallbacksV1 *) { p->size = 7; }, false,
       OV_RENPY_STATUS_INVALID},
      {"version 1.0", [](OVRenPyRuntimeCreateParamsV1 *p, OVRenPyRuntimeHostCallbacksV1 *) { p->version = 0x00010000; },
       false, OV_RENPY_STATUS_UNSUPPORTED},
      {"version 1.19", [](OVRenPyRuntimeCreateParamsV1 *p, OVRenPyRuntimeHostCallbacksV1 *) { p->version = 0x00010013; },
       false, OV_RENPY_STATUS_UNSUPPORTED},
      {"size 111", [](OVRenPyRuntimeCreateParamsV1 *p, OVRenPyRuntimeHostCallbacksV1 *) { p->size = 111; }, false,
       OV_RENPY_STATUS_INVALID},
      {"relative root", [](OVRenPyRuntimeCreateParamsV1 *p, OVRenPyRuntimeHostCallbacksV1 *) { p->cache_root = "c"; },
       false, OV_RENPY_STATUS_INVALID},
      {"flags 512",
       [](OVRenPyRuntimeCreateParamsV1 *p, OVRenPyRuntimeHostCallbacksV1 *) { p->configuration_flags = 512; }, false,
       OV_RENPY_STATUS_INVALID},
      {"unsorted features", [](OVRenPyRuntimeCreateParamsV1 *p, OVRenPyRuntimeHostCallbacksV1 *) { p->features = "b,a"; },
       false, OV_RENPY_STATUS_INVALID},
      {"callbacks size 31", [](OVRenPyRuntimeCreateParamsV1 *, OVRenPyRuntimeHostCallbacksV1 *c) { c->size = 31; },
       false, OV_RENPY_STATUS_INVALID},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Both records are built anew for each row, so one row's damage cannot be the reason for the
    // next row's refusal.
    OVRenPyRuntimeCreateParamsV1 p = params();
    OVRenPyRuntimeHostCallbacksV1 callbacks = recorder.callbacks();
    if (c.edit != nullptr) c.edit(&p, &callbacks);
    RenPyRuntime *out;
    EXPECT_EQ(create_with(c.null_params ? nullptr : &p, &callbacks, &out), c.expected);
    EXPECT_EQ(out, nullptr);
    // A refused create must not leave a half-made runtime registered, since that would block later
    // creates.
    EXPECT_EQ(seams->current_runtime(), nullptr);
  }
  EXPECT_EQ(fake_module_set::hooks().unbind_calls, 0) << "a refused record released the set";
  EXPECT_EQ(fake_backend::calls().check_version, 0) << "the backend was chosen before the records were checked";
  // No bind_set() comes before this call on purpose: it succeeds on the binding that the refused
  // calls left in place.
  RenPyRuntime *rt = create_runtime();
  EXPECT_EQ(api->state(rt), static_cast<uint32_t>(OV_RENPY_STATE_CREATED));
  EXPECT_EQ(seams->current_runtime(), rt);
}

// Both calls run off the main thread, yet the one with a null out answers INVALID. The out pointer
// is thus checked before the thread, and the thread before anything that needs the set or a
// backend.
TEST_F(CREATE_SUITE, NullOutAnswers1EvenOffTheMainThread) {
  OVRenPyRuntimeCreateParamsV1 p = params();
  int null_out = -1, off_main = -1;
  RenPyRuntime *out = reinterpret_cast<RenPyRuntime *>(0x1);
  // The join makes the results readable here and keeps the locals captured by reference alive for
  // the thread.
  std::thread([&] {
    null_out = api->create(&p, nullptr, nullptr);
    off_main = api->create(&p, nullptr, &out);
  }).join();
  EXPECT_EQ(null_out, OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(off_main, OV_RENPY_STATUS_NOT_MAIN_THREAD);
  // The wrong-thread answer clears *out too, so the 0x1 it started with is gone.
  EXPECT_EQ(out, nullptr);
}

TEST_F(CREATE_SUITE, NothingBoundAnswers4) {
  // Undoes the fixture's binding; the params below are valid, so the missing set is the only
  // reason left for a refusal.
  ASSERT_EQ(api->unbind_native_module_set(&fake_module_set::record(OV_TEST_ABI)), OV_RENPY_STATUS_OK);
  OVRenPyRuntimeCreateParamsV1 p = params();
  RenPyRuntime *out;
  EXPECT_EQ(create_with(&p, nullptr, &out), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(CREATE_SUITE, SecondCreateAnswers4AndLeavesTheFirstAlone) {
  RenPyRuntime *first = create_runtime();
  // The set belongs to the first runtime from its create until its free, so a new bind is refused
  // in between.
  EXPECT_EQ(bind_set(), OV_RENPY_STATUS_WRONG_STATE) << "a set was bound while a runtime exists";
  OVRenPyRuntimeCreateParamsV1 p = params();
  RenPyRuntime *out;
  EXPECT_EQ(create_with(&p, nullptr, &out), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(seams->current_runtime(), first);
  EXPECT_EQ(api->state(first), static_cast<uint32_t>(OV_RENPY_STATE_CREATED));
  // Starting the first runtime shows that the refused create took neither its set nor its backend
  // away.
  EXPECT_EQ(api->start(first), OV_RENPY_STATUS_OK);
}

// The set's requirement tokens select the backend: exactly one token must name a backend, and it
// must match a candidate. Tokens of another kind are passed over: "live2d-cubism-5" beside
// "media-backend-test" still gets as far as the version check, but alone it selects nothing.
TEST_F(CREATE_SUITE, BackendChoiceFailuresReleaseTheSet) {
  static const char *const unknown_backend[] = {"media-backend-sdl2"};
  static const char *const two_backends[] = {"media-backend-sdl2", "media-backend-test"};
  static const char *const no_backend[] = {"live2d-cubism-5"};
  static const char *const ours[] = {"live2d-cubism-5", "media-backend-test"};
  // version is what the fake's version check returns: 0 accepts, 3 comes back as MEDIA_VERSION and
  // 4 as plain UNSUPPORTED. In the no tokens row the count of 0 decides, although the pointer is
  // valid.
  struct Case {
    const char *name;
    const char *const *tokens;
    uint64_t count;
    int version;
    bool no_candidates;
    int expected;
  } cases[] = {
      {"no candidates", ours, 2, 0, true, OV_RENPY_STATUS_UNSUPPORTED},
      {"version check 3", ours, 2, 3, false, OV_RENPY_STATUS_MEDIA_VERSION},
      {"version check 4", ours, 2, 4, false, OV_RENPY_STATUS_UNSUPPORTED},
      {"unknown backend", unknown_backend, 1, 0, false, OV_RENPY_STATUS_UNSUPPORTED},
      {"two backend tokens", two_backends, 2, 0, false, OV_RENPY_STATUS_UNSUPPORTED},
      {"no backend token", no_backend, 1, 0, false, OV_RENPY_STATUS_UNSUPPORTED},
      {"no tokens", ours, 0, 0, false, OV_RENPY_STATUS_UNSUPPORTED},
  };
  static const OVRenPyMediaBackendV1 *backends[] = {&fake_backend::record()};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture, or the end of the previous round, left the set bound. It is unbound so that the
    // new requirements are in place before bind_set().
    ASSERT_EQ(api->unbind_native_module_set(&fake_module_set::record(OV_TEST_ABI)), OV_RENPY_STATUS_OK);
    fake_module_set::set_requirements(c.tokens, c.count);
    ASSERT_EQ(bind_set(), OV_RENPY_STATUS_OK);
    // Zeroed after the rebinding, so that the count below covers the release made by create alone.
    fake_module_set::hooks().unbind_calls = 0;
    fake_backend::results().check_version = c.version;
    seams->set_media_backends(backends, c.no_candidates ? 0 : 1);
    OVRenPyRuntimeCreateParamsV1 p = params();
    RenPyRuntime *out;
    EXPECT_EQ(create_with(&p, nullptr, &out), c.expected);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(seams->current_runtime(), nullptr);
    EXPECT_EQ(fake_module_set::hooks().unbind_calls, 1) << "the set was not released";
    // Released means unbound too: the next session binds again.
    EXPECT_EQ(api->unbind_native_module_set(&fake_module_set::record(OV_TEST_ABI)), OV_RENPY_STATUS_WRONG_STATE);
    // Leaves the set bound, as the unbind at the top of the next round expects.
    ASSERT_EQ(bind_set(), OV_RENPY_STATUS_OK);
  }
  // None of the rows got past the choice, so no backend was ever asked to bind.
  EXPECT_EQ(fake_backend::calls().bind, 0);
}

// A candidate record is checked in full before its version check is called. One unusable record,
// or a list out of order, makes create fail.
TEST_F(CREATE_SUITE, UnusableCandidateListAnswers2) {
  static OVRenPyMediaBackendV1 broken, second;
  struct Case {
    const char *name;
    void (*edit)(OVRenPyMediaBackendV1 *);
  } cases[] = {
      {"bad magic", [](OVRenPyMediaBackendV1 *b) { b->magic = 0; }},
      {"version 1.2", [](OVRenPyMediaBackendV1 *b) { b->version = OV_VERSION(1, 2); }},
      {"size 135", [](OVRenPyMediaBackendV1 *b) { b->size = 135; }},
      {"reserved set", [](OVRenPyMediaBackendV1 *b) { b->reserved = 1; }},
      {"name without prefix", [](OVRenPyMediaBackendV1 *b) { b->name = "backend-test"; }},
      {"empty variant", [](OVRenPyMediaBackendV1 *b) { b->variant = ""; }},
      {"missing handler", [](OVRenPyMediaBackendV1 *b) { b->end_main_loop = nullptr; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a good copy in each round, so exactly one field is wrong.
    broken = fake_backend::record();
    c.edit(&broken);
    const OVRenPyMediaBackendV1 *list[] = {&broken};
    seams->set_media_backends(list, 1);
    OVRenPyRuntimeCreateParamsV1 p = params();
    RenPyRuntime *out;
    EXPECT_EQ(create_with(&p, nullptr, &out), OV_RENPY_STATUS_UNSUPPORTED);
    // The failed create released the set; without this the next round would fail for want of a set
    // and not for its bad record.
    ASSERT_EQ(bind_set(), OV_RENPY_STATUS_OK);
  }
  {
    SCOPED_TRACE("names not ascending");
    // "media-backend-sdl2" sorts before "media-backend-test", so placing it second breaks the
    // ascending order although both records are otherwise good.
    second = fake_backend::record();
    second.name = "media-backend-sdl2";
    const OVRenPyMediaBackendV1 *list[] = {&fake_backend::record(), &second};
    seams->set_media_backends(list, 2);
    OVRenPyRuntimeCreateParamsV1 p = params();
    RenPyRuntime *out;
    EXPECT_EQ(create_with(&p, nullptr, &out), OV_RENPY_STATUS_UNSUPPORTED);
  }
  EXPECT_EQ(fake_backend::calls().check_version, 0);
}

// The last step of create fails here, when the runtime already exists and holds the set. It must
// be taken down without undoing the bind that did not succeed.
TEST_F(CREATE_SUITE, FailedBindFreesTheRuntimeThroughTheNormalPath) {
  fake_backend::results().bind = OV_RENPY_STATUS_FAILURE;
  OVRenPyRuntimeCreateParamsV1 p = params();
  OVRenPyRuntimeHostCallbacksV1 c = recorder.callbacks();
  RenPyRuntime *out;
  EXPECT_EQ(create_with(&p, &c, &out), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(out, nullptr);
  // The backend was handed the view from the params, so the failure comes from the bind itself and
  // not from an earlier step.
  EXPECT_EQ(fake_backend::calls().bound_view, &host_view);
  EXPECT_EQ(fake_backend::calls().unbind, 0) << "a backend that did not bind was unbound";
  EXPECT_EQ(seams->current_runtime(), nullptr);
  EXPECT_EQ(fake_module_set::hooks().unbind_calls, 1);
  // The caller never received this runtime, so its callbacks must not hear of it either.
  EXPECT_TRUE(recorder.events().empty());

  // Clears the forced failure and binds the released set again; a create that then succeeds shows
  // that nothing of the failed runtime stayed behind.
  fake_backend::results().bind = 0;
  ASSERT_EQ(bind_set(), OV_RENPY_STATUS_OK);
  RenPyRuntime *rt = create_runtime();
  EXPECT_EQ(api->state(rt), static_cast<uint32_t>(OV_RENPY_STATE_CREATED));
}

// Without a host view the backend is chosen but not bound. The runtime can be queried and
// destroyed, but start answers WRONG_STATE.
TEST_F(CREATE_SUITE, NullHostViewCreatesARuntimeThatCannotStart) {
  OVRenPyRuntimeCreateParamsV1 p = params();
  p.host_view = nullptr;
  RenPyRuntime *rt;
  ASSERT_EQ(create_with(&p, nullptr, &rt), OV_RENPY_STATUS_OK);
  EXPECT_EQ(fake_backend::calls().bind, 0);
  EXPECT_EQ(api->input_capabilities(rt), fake_backend::kCapabilities) << "the backend is chosen all the same";
  EXPECT_EQ(api->start(rt), OV_RENPY_STATUS_WRONG_STATE);
  // The refused start must not leave a runner task in the queue, where it would later run for a
  // runtime that never started.
  EXPECT_EQ(fake_bridge::queued_main_tasks(), 0u);
  destroy_and_free(rt);
  // The free skips the unbind because no bind took place.
  EXPECT_EQ(fake_backend::calls().unbind, 0);
}

TEST_F(CREATE_SUITE, ShortCallbacksRecordLeavesLaterCallbacksAbsent) {
  OVRenPyRuntimeCreateParamsV1 p = params();
  // Forty bytes reach to the end of the interaction callback and stop before those for start-up
  // and game progress.
  OVRenPyRuntimeHostCallbacksV1 c = recorder.callbacks(40);
  RenPyRuntime *rt;
  ASSERT_EQ(create_with(&p, &c, &rt), OV_RENPY_STATUS_OK);
  seams->post_log(rt, OV_RENPY_LOG_INFO, "reachable");
  seams->interaction_sink(rt, 1, 1, 0);
  seams->startup_sink(rt, 1, 0, 1, OV_RENPY_STARTUP_BEGUN);
  // The progress sink reports the absent callback as -1; the start-up sink has no result, so its
  // silence shows only in the event count below.
  EXPECT_EQ(seams->progress_sink(rt, 2, 0, 0), -1);
  std::vector<HostEvent> events = recorder.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, HostEvent::kLog);
  EXPECT_EQ(events[1].kind, HostEvent::kInteraction);
}

}  // namespace

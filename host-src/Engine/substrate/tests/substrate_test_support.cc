/*
 * Opens the substrate library, records what it calls back, and takes a runtime through its life
 * for the tests. SetUp binds the fake bridge, media backend and module set through the library's
 * own entries, then leaves api and seams for the helpers, which build on one another from creating
 * a runtime to running it and freeing it. The host callbacks get the recorder back as their user
 * pointer and append to one list under its mutex, because they can arrive on another thread. The
 * worker must be idle before that list counts as complete or the runtime slot is checked.
 */
#include "substrate_test_support.h"

#include <dlfcn.h>

#include "fake_host_bridge.h"
#include "fake_media_backend.h"
#include "fake_module_set.h"

// A failed ASSERT returns from this function only, so a caller must wrap the call in
// ASSERT_NO_FATAL_FAILURE or it goes on with null entries.
void load_substrate(LoadedSubstrate *out, int extra_dlopen_flags) {
  // Clears an older loader error, so that the text printed below belongs to this dlopen.
  dlerror();
  out->handle = dlopen(OV_TEST_SUBSTRATE_PATH, RTLD_NOW | RTLD_LOCAL | extra_dlopen_flags);
  ASSERT_NE(out->handle, nullptr) << dlerror();
  out->init = reinterpret_cast<OVRenPyAndroidSubstrateInitFn>(dlsym(out->handle, "OVRenPyAndroidSubstrateInitV1"));
  ASSERT_NE(out->init, nullptr);
  out->descriptor = reinterpret_cast<OVRenPySubstrateDescriptorAccessor>(dlsym(out->handle, OV_TEST_DESCRIPTOR_ACCESSOR));
  ASSERT_NE(out->descriptor, nullptr);
  auto seams = reinterpret_cast<OVRenPySubstrateSeamsAccessor>(dlsym(out->handle, OV_RENPY_SUBSTRATE_SEAMS_ACCESSOR));
  ASSERT_NE(seams, nullptr);
  out->seams = seams();
  // Both sides must agree on the table's layout; with a different size, the calls through seams
  // could go to the wrong entries.
  ASSERT_EQ(out->seams->size, sizeof(OVRenPySubstrateSeamsV1));
}

namespace {

CallbackRecorder &rec(void *user) { return *static_cast<CallbackRecorder *>(user); }

void on_state(void *user, uint32_t state, uint32_t reason) {
  CallbackRecorder &r = rec(user);
  r.add({HostEvent::kState, {state, reason}, {}, std::this_thread::get_id()});
  // The event is stored first, so the action finds it in delivered_so_far(). The action runs after
  // take_on_next_state has let go of the mutex and may therefore call the recorder itself.
  if (std::function<void()> once = r.take_on_next_state()) once();
}
void on_log(void *user, uint32_t level, const char *text) {
  rec(user).add({HostEvent::kLog, {level}, text, std::this_thread::get_id()});
}
void on_interaction(void *user, uint32_t flags, uint64_t changes, uint64_t skips) {
  rec(user).add({HostEvent::kInteraction, {flags, changes, skips}, {}, std::this_thread::get_id()});
}
void on_startup(void *user, uint32_t stage, uint64_t done, uint64_t total, uint32_t flags, uint64_t sequence) {
  rec(user).add({HostEvent::kStartup, {stage, done, total, flags, sequence}, {}, std::this_thread::get_id()});
}
void on_game_progress(void *user, uint32_t status, uint64_t seen, uint64_t total, uint64_t sequence) {
  rec(user).add({HostEvent::kGameProgress, {status, seen, total, sequence}, {}, std::this_thread::get_id()});
}
}  // namespace

// The table holds a bare pointer to this recorder, so the recorder must outlive each runtime
// created with it. A smaller size changes only the announced size; the callbacks are still filled
// in.
OVRenPyRuntimeHostCallbacksV1 CallbackRecorder::callbacks(uint32_t size) {
  OVRenPyRuntimeHostCallbacksV1 c{};
  c.size = size;
  c.user = this;
  c.state_changed = on_state;
  c.log = on_log;
  c.interaction = on_interaction;
  c.startup_progress = on_startup;
  c.game_progress = on_game_progress;
  return c;
}

void CallbackRecorder::add(HostEvent event) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(std::move(event));
}

void CallbackRecorder::set_on_next_state(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_next_state_ = std::move(action);
}

std::function<void()> CallbackRecorder::take_on_next_state() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::function<void()> action = std::move(on_next_state_);
  // A moved-from std::function has an unspecified value, so the reset is what makes the action run
  // once.
  on_next_state_ = nullptr;
  return action;
}

std::vector<HostEvent> CallbackRecorder::events() {
  // The wait comes before the lock: the worker needs the mutex in add(), and waiting while holding
  // it would deadlock.
  fake_bridge::wait_for_worker_idle();
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<HostEvent> CallbackRecorder::delivered_so_far() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<HostEvent> CallbackRecorder::events_of(HostEvent::Kind kind) {
  std::vector<HostEvent> of;
  for (const HostEvent &e : events())
    if (e.kind == kind) of.push_back(e);
  return of;
}

std::function<void(RenPyRuntime *)> RuntimeTest::runner;

void RuntimeTest::run_script(RenPyRuntime *rt) { runner(rt); }

void RuntimeTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(load_substrate(&lib));
  seams = lib.seams;
  api = lib.descriptor()->runtime_api;
  fake_bridge::become_main_thread();
  OVRenPyAndroidHostBridgeV1 bridge = fake_bridge::full_table();
  OVRenPyAndroidSubstrateInitRecordV1 record{};
  ASSERT_EQ(lib.init(&bridge, &record), 0);
  static const OVRenPyMediaBackendV1 *backends[] = {&fake_backend::record()};
  seams->set_media_backends(backends, 1);
  // The runner is static because run_script is a plain function without a user pointer. It
  // captures this fixture, so each SetUp has to replace it.
  runner = [this](RenPyRuntime *rt) { seams->mark_runner_active(rt); };
  seams->set_runner_entry(run_script);
  fake_module_set::record(OV_TEST_ABI);
  ASSERT_EQ(bind_set(), OV_RENPY_STATUS_OK);
}

void RuntimeTest::TearDown() { fake_bridge::wait_for_worker_idle(); }

OVRenPyRuntimeCreateParamsV1 RuntimeTest::params() {
  OVRenPyRuntimeCreateParamsV1 p{};
  p.size = sizeof p;
  p.version = OV_RENPY_RUNTIME_ABI_VERSION;
  p.game_root = "/fake/game";
  p.save_root = "/fake/saves";
  p.host_view = &host_view;
  p.renpy_root = "/fake/renpy";
  p.writable_container_root = "/fake/container";
  p.cache_root = "/fake/cache";
  p.log_root = "/fake/logs";
  p.temporary_root = "/fake/tmp";
  p.features = "https";
  p.substrate_root = "/fake/python";
  p.engine_library_root = "/fake/lib";
  p.variant = "large pc";
  return p;
}

int RuntimeTest::bind_set() { return api->bind_native_module_set(&fake_module_set::record(OV_TEST_ABI)); }

RenPyRuntime *RuntimeTest::create_runtime() {
  OVRenPyRuntimeCreateParamsV1 p = params();
  OVRenPyRuntimeHostCallbacksV1 c = recorder.callbacks();
  RenPyRuntime *rt = nullptr;
  EXPECT_EQ(api->create(&p, &c, &rt), OV_RENPY_STATUS_OK);
  EXPECT_NE(rt, nullptr);
  return rt;
}

RenPyRuntime *RuntimeTest::started_runtime() {
  RenPyRuntime *rt = create_runtime();
  EXPECT_EQ(api->start(rt), OV_RENPY_STATUS_OK);
  EXPECT_EQ(fake_bridge::run_queued_main_tasks(), 1u);
  return rt;
}

RenPyRuntime *RuntimeTest::running_runtime() {
  RenPyRuntime *rt = started_runtime();
  seams->enter_running(rt);
  EXPECT_EQ(api->state(rt), static_cast<uint32_t>(OV_RENPY_STATE_RUNNING));
  return rt;
}

void RuntimeTest::destroy_and_free(RenPyRuntime *rt) {
  api->destroy(rt);
  fake_bridge::wait_for_worker_idle();
  // A main task can give the worker more to do, and the worker can queue main tasks again. The
  // loop ends at the first round that ran nothing, and after 8 rounds at the latest, so endless
  // requeueing cannot hang a test.
  for (int round = 0; round < 8 && fake_bridge::run_queued_main_tasks() != 0; ++round)
    fake_bridge::wait_for_worker_idle();
  EXPECT_EQ(seams->current_runtime(), nullptr);
}

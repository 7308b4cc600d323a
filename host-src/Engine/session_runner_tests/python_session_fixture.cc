/*
 * Runs whole Python sessions against the loaded substrate, with a fake host bridge in place of the
 * platform. SetUp loads and initialises the substrate, wraps its native module set so that
 * teardown can be observed or given another answer, and builds a temporary directory tree. A test
 * then writes a script with write_game, runs it with run_session and ends with destroy_and_free.
 * The recorder's event list is shared by the sessions of a test, and first_event marks where the
 * latest one begins.
 */
#include "python_session_fixture.h"

#include <SDL.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "fake_host_bridge.h"
#include "ov_renpy/native_module_set.h"

namespace fs = std::filesystem;

// A function-local static gives the tests and the teardown hook the same object. It lives as long
// as the process, so its values carry over from test to test until something changes them.
TeardownProbe &teardown_probe() {
  static TeardownProbe probe;
  return probe;
}

namespace {

// The substrate's own set, wrapped so that its hooks still see their own record.
const OVRenPyNativeModuleSetV1 *own_set = nullptr;
// Static storage, because run_session hands out its address and the hooks are called through it
// later.
OVRenPyNativeModuleSetV1 wrapped_set;

int bind_hook(const OVRenPyNativeModuleSetV1 *) { return own_set->bind(own_set); }
int unbind_hook(const OVRenPyNativeModuleSetV1 *) { return own_set->unbind(own_set); }
int teardown_hook(const OVRenPyNativeModuleSetV1 *) {
  TeardownProbe &probe = teardown_probe();
  ++probe.calls;
  // Sampled before the substrate's own teardown runs, so it shows whether audio was still up when
  // teardown was entered.
  probe.audio_was_initialised = SDL_WasInit(SDL_INIT_AUDIO) != 0;
  int status = own_set->teardown(own_set);
  // The real teardown has run either way; a non-zero answer just replaces the status that is
  // reported.
  return probe.answer != 0 ? probe.answer : status;
}

const char *adapter_root() { return OV_TEST_ADAPTER_DIR; }

}  // namespace

void PythonSessionTest::SetUp() {
  // A fatal assertion inside a helper returns from that helper alone. The wrapper makes SetUp stop
  // as well, before lib is used.
  ASSERT_NO_FATAL_FAILURE(load_substrate(&lib));
  seams = lib.seams;
  api = lib.descriptor()->runtime_api;
  fake_bridge::become_main_thread();
  OVRenPyAndroidHostBridgeV1 bridge = fake_bridge::full_table();
  bridge.adapter_root = adapter_root;
  OVRenPyAndroidSubstrateInitRecordV1 record{};
  ASSERT_EQ(lib.init(&bridge, &record), 0);
  own_set = record.native_module_set("default");
  ASSERT_NE(own_set, nullptr);
  // Copies the full record first and then replaces three hooks, so the remaining fields stay as
  // the substrate filled them.
  wrapped_set = *own_set;
  wrapped_set.bind = bind_hook;
  wrapped_set.unbind = unbind_hook;
  wrapped_set.teardown = teardown_hook;

  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/ov-session-runner-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // Resolves symbolic links, so paths built from the tree match those the session resolves for
  // itself.
  tree = fs::canonical(pattern);
  auto dir = [this](const char *relative) {
    fs::create_directories(tree / relative);
    return (tree / relative).string();
  };
  game = dir("game");
  saves = dir("saves");
  container = dir("container");
  cache = dir("container/cache");
  logs = dir("container/logs");
  temporary = dir("container/tmp");
  engine_library = dir("engine-lib");
  substrate_root = fs::canonical(OV_TEST_PYTHON_HOME).string();
}

void PythonSessionTest::TearDown() {
  // The worker must be idle before the tree goes, or it could still be using files there. The
  // error_code overload keeps a failed removal from throwing.
  fake_bridge::wait_for_worker_idle();
  std::error_code ignored;
  fs::remove_all(tree, ignored);
}

// Joins the steps with commas and no escaping, so each string must already be valid JSON. No steps
// gives an empty array. The stream is flushed and closed on return, before a session reads the
// file.
void PythonSessionTest::write_game(const std::vector<std::string> &steps) {
  std::ofstream script(fs::path(game) / "ovscript.json");
  script << "{\"steps\": [";
  for (size_t i = 0; i < steps.size(); ++i) script << (i ? ", " : "") << steps[i];
  script << "]}\n";
}

// Binds the module set, creates and starts the runtime, then runs the queued main tasks on the
// calling thread. Returns null when creation yields no runtime, so callers have to check.
RenPyRuntime *PythonSessionTest::run_session(uint32_t flags) {
  first_event = recorder.events().size();
  EXPECT_EQ(api->bind_native_module_set(&wrapped_set), OV_RENPY_STATUS_OK);
  OVRenPyRuntimeCreateParamsV1 p{};
  p.size = sizeof p;
  p.version = OV_RENPY_RUNTIME_ABI_VERSION;
  p.game_root = game.c_str();
  p.save_root = saves.c_str();
  p.host_view = &host_view;
  p.renpy_root = OV_TEST_ENGINE_DIR;
  p.writable_container_root = container.c_str();
  p.cache_root = cache.c_str();
  p.log_root = logs.c_str();
  p.temporary_root = temporary.c_str();
  p.features = "https";
  p.substrate_root = substrate_root.c_str();
  p.engine_library_root = engine_library.c_str();
  p.variant = "large pc";
  p.configuration_flags = flags;
  OVRenPyRuntimeHostCallbacksV1 c = recorder.callbacks();
  RenPyRuntime *rt = nullptr;
  EXPECT_EQ(api->create(&p, &c, &rt), OV_RENPY_STATUS_OK);
  if (rt == nullptr) return nullptr;
  EXPECT_EQ(api->start(rt), OV_RENPY_STATUS_OK);
  // The runner is the last task queued now and runs the whole session.
  size_t queued = fake_bridge::queued_main_tasks();
  EXPECT_EQ(fake_bridge::run_queued_main_tasks(), queued);
  return rt;
}

void PythonSessionTest::destroy_and_free(RenPyRuntime *rt) {
  api->destroy(rt);
  // Destruction finishes through worker and main-thread tasks that can follow one another, so the
  // two are drained in turn. The limit of eight rounds turns a stuck teardown into a failed check
  // instead of a hang.
  for (int round = 0; round < 8 && seams->current_runtime() != nullptr; ++round) {
    fake_bridge::wait_for_worker_idle();
    fake_bridge::run_queued_main_tasks();
  }
  EXPECT_EQ(seams->current_runtime(), nullptr);
}

// Works on a copy of the events and starts at first_event, which leaves out those of earlier
// sessions in the same test.
std::vector<HostEvent> PythonSessionTest::since_last_session(HostEvent::Kind kind) {
  std::vector<HostEvent> all = recorder.events(), of;
  for (size_t i = first_event; i < all.size(); ++i)
    if (all[i].kind == kind) of.push_back(all[i]);
  return of;
}

std::vector<std::vector<uint64_t>> PythonSessionTest::states() {
  std::vector<std::vector<uint64_t>> seen;
  for (const HostEvent &e : since_last_session(HostEvent::kState)) seen.push_back({e.v[0], e.v[1]});
  return seen;
}

std::string PythonSessionTest::log_text() {
  std::ifstream in(fs::path(logs) / "log.txt");
  std::stringstream text;
  // If the log does not exist, nothing is inserted and the result is an empty string.
  text << in.rdbuf();
  return text.str();
}

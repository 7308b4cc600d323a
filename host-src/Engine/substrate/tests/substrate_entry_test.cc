// The substrate's entry: refusals and contents of the init record, the descriptor and the API
// table, the host bridge client's fixed answers, and the binding of its own names when another
// library exporting the same names was loaded into the global scope first.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_host_bridge.h"
#include "substrate_test_support.h"

namespace {

// Loads the substrate for each test but leaves the init call to the test, so that behaviour
// before, during and after binding a bridge can be observed. A fatal failure inside load_substrate
// ends SetUp, and the test body is then skipped. Tests reach the library through its init
// function, its descriptor and the client table, which comes from the seams accessor; the fake
// bridge stands on the other side and supplies the answers that forwarded calls should return.
class OV_ABI_SUITE(SubstrateEntry) : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(load_substrate(&lib)); }
  const OVRenPyAndroidHostBridgeV1 *client() { return lib.seams->host_bridge_client(); }
  LoadedSubstrate lib;
};

#define ENTRY_SUITE OV_ABI_SUITE(SubstrateEntry)

TEST_F(ENTRY_SUITE, RefusedInitsChangeNothing) {
  // On the fake's main thread a bound bridge would answer 1 to is_main_thread, so the 0 checked
  // after each case proves that nothing was bound.
  fake_bridge::become_main_thread();
  // Each case breaks one thing in an otherwise full table; a null edit leaves the table intact.
  // The last case stores 4294967575, whose low 32 bits are 279. It must be refused like plain 279,
  // although the next test shows that a size of 4096 is accepted.
  struct Case {
    const char *name;
    void (*edit)(OVRenPyAndroidHostBridgeV1 *);
    bool null_bridge, null_record;
    int expected;
  } cases[] = {
      {"null bridge", nullptr, true, false, OV_RENPY_SUBSTRATE_INIT_NULL},
      {"null record", nullptr, false, true, OV_RENPY_SUBSTRATE_INIT_NULL},
      {"wrong magic", [](OVRenPyAndroidHostBridgeV1 *b) { b->magic = OV_FOURCC('O', 'V', 'A', 'C'); }, false, false,
       OV_RENPY_SUBSTRATE_INIT_BAD_BRIDGE},
      {"version 1.2", [](OVRenPyAndroidHostBridgeV1 *b) { b->version = OV_VERSION(1, 2); }, false, false,
       OV_RENPY_SUBSTRATE_INIT_BAD_BRIDGE},
      {"version 1.0", [](OVRenPyAndroidHostBridgeV1 *b) { b->version = OV_VERSION(1, 0); }, false, false,
       OV_RENPY_SUBSTRATE_INIT_BAD_BRIDGE},
      {"size 279", [](OVRenPyAndroidHostBridgeV1 *b) { b->size = 279; }, false, false,
       OV_RENPY_SUBSTRATE_INIT_BAD_BRIDGE},
      {"size 279 in the low word", [](OVRenPyAndroidHostBridgeV1 *b) { b->size = (UINT64_C(1) << 32) | 279; }, false,
       false, OV_RENPY_SUBSTRATE_INIT_BAD_BRIDGE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OVRenPyAndroidHostBridgeV1 bridge = fake_bridge::full_table();
    if (c.edit != nullptr) c.edit(&bridge);
    OVRenPyAndroidSubstrateInitRecordV1 record;
    // The 0xAB pattern reveals any write by a refused init, even one that only stores zeros.
    std::memset(&record, 0xAB, sizeof record);
    EXPECT_EQ(lib.init(c.null_bridge ? nullptr : &bridge, c.null_record ? nullptr : &record), c.expected);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&record);
    for (size_t i = 0; i < sizeof record; ++i) ASSERT_EQ(bytes[i], 0xAB) << "record byte " << i;
    EXPECT_EQ(client()->is_main_thread(), 0) << "the refused bridge was bound";
  }
}

TEST_F(ENTRY_SUITE, OversizedBridgeIsCopiedAndNeedNotOutliveTheCall) {
  fake_bridge::become_main_thread();
  // Only the first sizeof bridge bytes hold the table; the rest of the 4096 is zero padding that
  // the size field claims as part of it.
  std::vector<unsigned char> storage(4096, 0);
  OVRenPyAndroidHostBridgeV1 bridge = fake_bridge::full_table();
  bridge.size = storage.size();
  std::memcpy(storage.data(), &bridge, sizeof bridge);
  OVRenPyAndroidSubstrateInitRecordV1 record{};
  ASSERT_EQ(lib.init(reinterpret_cast<const OVRenPyAndroidHostBridgeV1 *>(storage.data()), &record), 0);
  // Wiping the caller's storage exposes a client that kept the pointer: it would now read null
  // slots and give its fixed answers instead of the fake's.
  std::memset(storage.data(), 0, storage.size());
  EXPECT_EQ(client()->is_main_thread(), 1);
  EXPECT_STREQ(client()->preferred_locale(), fake_bridge::kLocale);
}

TEST_F(ENTRY_SUITE, InitRecordNamesThisSubstrate) {
  OVRenPyAndroidHostBridgeV1 bridge = fake_bridge::full_table();
  OVRenPyAndroidSubstrateInitRecordV1 record;
  // The record starts out dirty, so a reserved field that reads 0 afterwards was written by init
  // and not inherited from the caller.
  std::memset(&record, 0xAB, sizeof record);
  ASSERT_EQ(lib.init(&bridge, &record), 0);
  EXPECT_EQ(ov_table_check(&record, OV_RENPY_SUBSTRATE_INIT_MAGIC, OV_RENPY_SUBSTRATE_INIT_VERSION,
                           OV_RENPY_SUBSTRATE_INIT_SIZE),
            OV_TABLE_OK);
  EXPECT_EQ(record.size, 48u);
  EXPECT_EQ(record.reserved, 0u);
  // This pins the byte order in memory. On a little-endian machine these bytes are the 32-bit
  // value 0x4F564142, with 'O' in its highest byte.
  const unsigned char magic_bytes[4] = {'B', 'A', 'V', 'O'};
  EXPECT_EQ(std::memcmp(&record, magic_bytes, 4), 0);
  EXPECT_EQ(reinterpret_cast<void *>(record.substrate_descriptor), reinterpret_cast<void *>(lib.descriptor));
  // A lookup through a library handle also searches that library's dependencies, so this finds the
  // set's function in the separately linked module set library.
  void *lookup = dlsym(lib.handle, OV_TEST_MODULE_SET_LOOKUP);
  ASSERT_NE(lookup, nullptr) << "the module set library is not linked";
  EXPECT_EQ(reinterpret_cast<void *>(record.native_module_set), lookup);
  // A null identifier and "default" must both lead to the set linked with this substrate, and its
  // ABI text must match the one under test.
  const OVRenPyNativeModuleSetV1 *own_set = record.native_module_set(nullptr);
  ASSERT_NE(own_set, nullptr) << "the linked set does not answer for a null identifier";
  EXPECT_STREQ(own_set->abi, OV_TEST_ABI);
  EXPECT_EQ(record.native_module_set("default"), own_set);
  ASSERT_NE(record.post_pending_call, nullptr);
  // Two separate reasons for -1: here there is no function to call, and on the next line there is
  // a function but no interpreter to queue it in.
  EXPECT_EQ(record.post_pending_call(nullptr, nullptr), -1);
  EXPECT_EQ(record.post_pending_call([](void *) { return 0; }, nullptr), -1) << "no interpreter runs yet";
}

TEST_F(ENTRY_SUITE, PendingCallsReachARunningInterpreter) {
  OVRenPyAndroidHostBridgeV1 bridge = fake_bridge::full_table();
  OVRenPyAndroidSubstrateInitRecordV1 record{};
  ASSERT_EQ(lib.init(&bridge, &record), 0);
  // The substrate's own interpreter library, found through the substrate's dependencies.
  auto initialize = reinterpret_cast<void (*)(int)>(dlsym(lib.handle, "Py_InitializeEx"));
  auto run_pending = reinterpret_cast<int (*)(void)>(dlsym(lib.handle, "Py_MakePendingCalls"));
  ASSERT_NE(initialize, nullptr);
  ASSERT_NE(run_pending, nullptr);
  // The interpreter works out its library paths while it starts, so the home directory has to be
  // in the environment before initialize runs.
  setenv("PYTHONHOME", OV_TEST_PYTHON_HOME, 1);
  initialize(0);
  // The callback must convert to a plain function pointer and so can capture nothing. A static can
  // be used in it without capture, and the value 7 travels through the argument pointer.
  static int ran = 0;
  static int argument = 7;
  auto pending = [](void *arg) {
    ran = *static_cast<int *>(arg);
    return 0;
  };
  // A 0 here only means that the call was queued. It runs inside run_pending, on this thread, and
  // copies 7 into ran.
  EXPECT_EQ(record.post_pending_call(pending, &argument), 0);
  EXPECT_EQ(run_pending(), 0);
  EXPECT_EQ(ran, 7);
  // With an interpreter running, a null function still gives -1, so the refusal does not hang on
  // the missing interpreter alone.
  EXPECT_EQ(record.post_pending_call(nullptr, nullptr), -1);
}

TEST_F(ENTRY_SUITE, DescriptorIsStaticAndDescribesTheLinkedInterpreter) {
  // Taken before init on purpose: the descriptor can be read without a bridge, and init must
  // neither move it nor hand out another one.
  const OVRenPySubstrateDescriptorV1 *before = lib.descriptor();
  OVRenPyAndroidHostBridgeV1 bridge = fake_bridge::full_table();
  OVRenPyAndroidSubstrateInitRecordV1 record{};
  ASSERT_EQ(lib.init(&bridge, &record), 0);
  const OVRenPySubstrateDescriptorV1 *d = lib.descriptor();
  EXPECT_EQ(before, d);
  EXPECT_EQ(record.substrate_descriptor(), d);
  ASSERT_EQ(ov_table_check(d, OV_RENPY_SUBSTRATE_DESCRIPTOR_MAGIC, OV_RENPY_SUBSTRATE_DESCRIPTOR_VERSION,
                           OV_RENPY_SUBSTRATE_DESCRIPTOR_SIZE),
            OV_TABLE_OK);
  EXPECT_EQ(d->reserved, 0u);
  EXPECT_STREQ(d->substrate_id, "renpy-substrate-" OV_TEST_ABI "-android");
  EXPECT_STREQ(d->abi, OV_TEST_ABI);
  EXPECT_STREQ(d->python_version, OV_TEST_PYTHON_VERSION);
  ASSERT_NE(d->python_get_version, nullptr);
  std::string version = d->python_get_version();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(version.rfind(d->python_version, 0), 0u) << version;
  // The prefix alone is not enough: "3.1" is also a prefix of "3.12 (main)", but there the next
  // character is '2' and the check fails. A text that ends right after the number counts as if a
  // space followed.
  EXPECT_EQ(version.size() > std::strlen(d->python_version) ? version[std::strlen(d->python_version)] : ' ', ' ')
      << "the version text must not continue the number: " << version;
}

// The table's entries with their exported names, in table order.
const struct {
  // The part of the exported symbol that follows ov_renpy_runtime_v1_; it equals the field name,
  // so one row ties a table slot to its symbol.
  const char *name;
  size_t offset;
} kApiEntries[] = {
    {"abi_version", offsetof(OVRenPyRuntimeApiV1, abi_version)},
    {"create", offsetof(OVRenPyRuntimeApiV1, create)},
    {"destroy", offsetof(OVRenPyRuntimeApiV1, destroy)},
    {"update_host_geometry", offsetof(OVRenPyRuntimeApiV1, update_host_geometry)},
    {"forward_lifecycle_with_details", offsetof(OVRenPyRuntimeApiV1, forward_lifecycle_with_details)},
    {"start", offsetof(OVRenPyRuntimeApiV1, start)},
    {"request_stop", offsetof(OVRenPyRuntimeApiV1, request_stop)},
    {"send_input", offsetof(OVRenPyRuntimeApiV1, send_input)},
    {"send_text", offsetof(OVRenPyRuntimeApiV1, send_text)},
    {"interaction_state", offsetof(OVRenPyRuntimeApiV1, interaction_state)},
    {"state", offsetof(OVRenPyRuntimeApiV1, state)},
    {"last_error", offsetof(OVRenPyRuntimeApiV1, last_error)},
    {"bind_native_module_set", offsetof(OVRenPyRuntimeApiV1, bind_native_module_set)},
    {"unbind_native_module_set", offsetof(OVRenPyRuntimeApiV1, unbind_native_module_set)},
    {"send_extended_input", offsetof(OVRenPyRuntimeApiV1, send_extended_input)},
    {"input_capabilities", offsetof(OVRenPyRuntimeApiV1, input_capabilities)},
};

// Reads a slot by its byte offset, so that one loop can cover function pointers of different
// types. Copying the bytes avoids casting each field from its own signature.
void *entry_at(const OVRenPyRuntimeApiV1 *api, size_t offset) {
  void *entry;
  std::memcpy(&entry, reinterpret_cast<const unsigned char *>(api) + offset, sizeof entry);
  return entry;
}

TEST_F(ENTRY_SUITE, ApiTableIsCompleteAndEveryEntryIsExported) {
  const OVRenPyRuntimeApiV1 *api = lib.descriptor()->runtime_api;
  ASSERT_EQ(ov_table_check(api, OV_RENPY_RUNTIME_API_MAGIC, OV_RENPY_RUNTIME_API_VERSION, OV_RENPY_RUNTIME_API_SIZE),
            OV_TABLE_OK);
  EXPECT_EQ(api->size, 144u);
  EXPECT_EQ(api->reserved, 0u);
  // The 16 rows above must match the declared entry count. A new entry in the table without a row
  // here stops the test instead of going unchecked.
  ASSERT_EQ(sizeof kApiEntries / sizeof kApiEntries[0], OV_RENPY_RUNTIME_API_ENTRY_COUNT);
  for (const auto &e : kApiEntries) {
    SCOPED_TRACE(e.name);
    void *entry = entry_at(api, e.offset);
    EXPECT_NE(entry, nullptr);
    std::string exported = std::string("ov_renpy_runtime_v1_") + e.name;
    // The slot and the symbol must be the same address, not just two functions that behave alike.
    // For create, the symbol is ov_renpy_runtime_v1_create.
    EXPECT_EQ(dlsym(lib.handle, exported.c_str()), entry);
  }
  EXPECT_EQ(api->abi_version(), OV_RENPY_RUNTIME_ABI_VERSION);
}

TEST_F(ENTRY_SUITE, CreateBeforeInitAnswersNotMainThread) {
  fake_bridge::become_main_thread();  // the fake knows, but no bridge is bound yet
  const OVRenPyRuntimeApiV1 *api = lib.descriptor()->runtime_api;
  // A non-null junk value: finding null afterwards proves that create cleared the output although
  // it failed.
  RenPyRuntime *out = reinterpret_cast<RenPyRuntime *>(0x1);
  OVRenPyRuntimeCreateParamsV1 params{};
  // Size and version are filled in properly, so the refusal comes from the thread check and not
  // from bad parameters.
  params.size = sizeof params;
  params.version = OV_RENPY_RUNTIME_ABI_VERSION;
  EXPECT_EQ(api->create(&params, nullptr, &out), OV_RENPY_STATUS_NOT_MAIN_THREAD);
  EXPECT_EQ(out, nullptr);
  // Binding a module set asks the same thread question and gets the same refusal, while state and
  // abi_version answer without any bridge.
  EXPECT_EQ(api->bind_native_module_set(nullptr), OV_RENPY_STATUS_NOT_MAIN_THREAD);
  EXPECT_EQ(api->state(nullptr), 0u);
  EXPECT_EQ(api->abi_version(), OV_RENPY_RUNTIME_ABI_VERSION);
}

// One slot of the client: a call rendered as text, its answer while unbound (or while the bound
// table's slot is null), and its answer when forwarded to the fake bridge.
struct ClientSlot {
  const char *name;
  // Makes one call through the given client and returns something comparable. A slot with a return
  // value gives that value; a void slot gives a counter kept on the receiving side, so a dropped
  // call shows as an unchanged 0.
  std::function<std::string(const OVRenPyAndroidHostBridgeV1 *)> call;
  std::string unbound, forwarded;
};

std::string text(const char *s) { return s != nullptr ? s : "(null)"; }
// Integers and doubles go through the same six-decimal format, so 0 and 0.0 both become "0.000000"
// and 5.5 becomes "5.500000".
std::string num(double v) { return std::to_string(v); }

// Builds the list that the test walks three times. The counters add up over all passes, so a
// forwarded value of 1 holds only if the two unbound passes reach the fake zero times and the last
// pass exactly once. Some unbound answers are deliberately not zero: the activity counts as
// focused, the density is 160, the locale is "en" and the video state is -1. Because
// is_worker_thread is asked from the test's own thread, it is 0 both ways.
std::vector<ClientSlot> client_slots() {
  using T = const OVRenPyAndroidHostBridgeV1 *;
  // The lambdas hold this by reference and run after client_slots has returned, so it has to refer
  // to storage that lives on.
  auto &calls = fake_bridge::void_slot_calls();
  // Static because the worker callback becomes a plain function pointer and cannot capture it;
  // rect below is static so that its lambda can use it without capture.
  static int worker_ran = 0;
  static const int32_t rect[4] = {0, 0, 1, 1};
  return {
      {"is_main_thread", [](T c) { return num(c->is_main_thread()); }, num(0), num(1)},
      {"post_main_task",
       [](T c) {
         // The task is left in the queue, so the queue length is the evidence: 1 when forwarded, 0
         // when the unbound client drops it. The next row then drains the queue.
         c->post_main_task(nullptr, [](void *) {});
         return num(static_cast<double>(fake_bridge::queued_main_tasks()));
       },
       num(0), num(1)},
      {"drain_main_tasks", [](T c) { c->drain_main_tasks(); return num(fake_bridge::drain_calls()); }, num(0), num(1)},
      {"post_worker_task",
       [](T c) {
         c->post_worker_task(nullptr, [](void *) { ++worker_ran; });
         // The task runs on the fake's worker thread, so the counter may be read only after that
         // thread has finished with it.
         fake_bridge::wait_for_worker_idle();
         return num(worker_ran);
       },
       num(0), num(1)},
      {"is_worker_thread", [](T c) { return num(c->is_worker_thread()); }, num(0), num(0)},
      {"monotonic_seconds", [](T c) { return num(c->monotonic_seconds()); }, num(0.0), num(5.5)},
      {"open_url", [](T c) { return num(c->open_url("https://example.org")); }, num(0), num(fake_bridge::kOpenUrl)},
      {"speak", [](T c) { return num(c->speak("hi", 2)); }, num(0), num(fake_bridge::kSpeak)},
      {"stop_speech", [&calls](T c) { c->stop_speech(); return num(calls.stop_speech); }, num(0), num(1)},
      {"preferred_locale", [](T c) { return text(c->preferred_locale()); }, "en", fake_bridge::kLocale},
      {"device_idiom", [](T c) { return num(c->device_idiom()); }, num(0), num(fake_bridge::kDeviceIdiom)},
      {"update_cursor", [&calls](T c) { c->update_cursor(0.5f, 0.5f, 1); return num(calls.update_cursor); }, num(0),
       num(1)},
      {"report_viewport", [&calls](T c) { c->report_viewport(1, 1, rect); return num(calls.report_viewport); },
       num(0), num(1)},
      {"activity_focused", [](T c) { return num(c->activity_focused()); }, num(1),
       num(fake_bridge::kActivityFocused)},
      {"activity_paused", [](T c) { return num(c->activity_paused()); }, num(0), num(fake_bridge::kActivityPaused)},
      {"is_speaking", [](T c) { return num(c->is_speaking()); }, num(0), num(fake_bridge::kIsSpeaking)},
      {"haptic", [](T c) { return num(c->haptic(0.5)); }, num(0), num(fake_bridge::kHaptic)},
      {"first_frame", [&calls](T c) { c->first_frame(); return num(calls.first_frame); }, num(0), num(1)},
      {"wakelock", [&calls](T c) { c->wakelock(1); return num(calls.wakelock); }, num(0), num(1)},
      {"request_exit", [](T c) { return num(c->request_exit(0)); }, num(0), num(fake_bridge::kRequestExit)},
      {"exit_requested", [](T c) { return num(c->exit_requested()); }, num(0), num(fake_bridge::kExitRequested)},
      {"lifecycle_ack", [](T c) { return num(c->lifecycle_ack("initialize")); }, num(0),
       num(fake_bridge::kLifecycleAck)},
      {"map_key", [](T c) { return num(c->map_key(4, 1)); }, num(0), num(fake_bridge::kMapKey)},
      {"set_game_audio_paused", [](T c) { return num(c->set_game_audio_paused(1)); }, num(0),
       num(fake_bridge::kSetGameAudioPaused)},
      {"root_path", [](T c) { return text(c->root_path(0)); }, "(null)", fake_bridge::kRootPath},
      {"adapter_root", [](T c) { return text(c->adapter_root()); }, "(null)", fake_bridge::kAdapterRoot},
      {"display_dpi", [](T c) { return num(c->display_dpi()); }, num(160.0), num(fake_bridge::kDisplayDpi)},
      {"video_create", [](T c) { return num(static_cast<double>(c->video_create(3, 0, 10))); }, num(0),
       num(static_cast<double>(fake_bridge::kVideoCreate))},
      {"video_state", [](T c) { return num(c->video_state(1)); }, num(-1), num(fake_bridge::kVideoState)},
      {"video_error", [](T c) { return text(c->video_error(1)); }, "Android video bridge unbound",
       fake_bridge::kVideoError},
      {"video_stop", [&calls](T c) { c->video_stop(1); return num(calls.video_stop); }, num(0), num(1)},
  };
}

TEST_F(ENTRY_SUITE, ClientAnswersFixedValuesUntilSlotsAreBound) {
  fake_bridge::become_main_thread();
  // This is the 5.5 that the monotonic_seconds row expects once it is forwarded.
  fake_bridge::set_clock(5.5);
  // The client is fetched once and kept across both inits below: the same pointer has to follow
  // whichever bridge was bound last.
  const OVRenPyAndroidHostBridgeV1 *c = client();
  EXPECT_EQ(c->register_main_thread, nullptr) << "the substrate never registers a main thread";
  EXPECT_EQ(c->set_text_input, nullptr) << "the substrate never sets text input";
  std::vector<ClientSlot> slots = client_slots();
  // The 31 rows and the two slots just checked as null must account for every slot, so a slot
  // added to the bridge without a row fails here.
  EXPECT_EQ(slots.size(), OV_RENPY_HOST_BRIDGE_SLOT_COUNT - 2);

  // First of three passes over the same rows: no bridge, a bridge with empty slots, then a full
  // one. The order matters, because the forwarded calls change the counters that the unbound
  // passes expect to be 0.
  for (const ClientSlot &s : slots) EXPECT_EQ(s.call(c), s.unbound) << s.name << " before init";

  OVRenPyAndroidHostBridgeV1 empty = fake_bridge::empty_table();
  OVRenPyAndroidSubstrateInitRecordV1 record{};
  // A table whose slots are null is still a valid bridge: init accepts it, and each call falls
  // back to its fixed answer.
  ASSERT_EQ(lib.init(&empty, &record), 0);
  for (const ClientSlot &s : slots) EXPECT_EQ(s.call(c), s.unbound) << s.name << " with a null slot";

  OVRenPyAndroidHostBridgeV1 full = fake_bridge::full_table();
  ASSERT_EQ(lib.init(&full, &record), 0) << "a later init replaces the copy";
  for (const ClientSlot &s : slots) EXPECT_EQ(s.call(c), s.forwarded) << s.name << " forwarded";
}

// Loads nothing in SetUp: the interposer must be in the global scope before the substrate is
// loaded at all, as in a process that loaded the engine bridge first.
class OV_ABI_SUITE(SubstrateInterposition) : public ::testing::Test {
 protected:
  LoadedSubstrate lib;
};

TEST_F(OV_ABI_SUITE(SubstrateInterposition), OwnNamesStayBoundWhenTheBridgeExportsThemGlobally) {
  // RTLD_GLOBAL puts these symbols in the scope that later loads search first. Loading the
  // substrate before this would bind its names with no competitor present, and the test would
  // prove nothing.
  void *interposer = dlopen(OV_TEST_INTERPOSER_PATH, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(interposer, nullptr) << dlerror();
  // A counter inside the interposer, read at the end to tell whether any call went there.
  auto *interposer_calls = static_cast<int *>(dlsym(interposer, "ov_test_interposer_calls"));
  ASSERT_NE(interposer_calls, nullptr);
  ASSERT_NO_FATAL_FAILURE(load_substrate(&lib));

  const char *shared_names[] = {"ov_renpy_runtime_v1_abi_version", "ov_renpy_runtime_v1_create",
                                "ov_renpy_runtime_v1_start", "ov_renpy_runtime_v1_destroy"};
  for (const char *name : shared_names) {
    SCOPED_TRACE(name);
    // Checks the premise first: a global lookup of each name has to find the interposer's
    // function, while the substrate's handle has to give a different one.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, name), dlsym(interposer, name)) << "the interposer is not in the global scope";
    EXPECT_NE(dlsym(lib.handle, name), dlsym(interposer, name));
  }

  const OVRenPyRuntimeApiV1 *api = lib.descriptor()->runtime_api;
  // With the main thread set and a bridge bound, create gets past its thread check, so null
  // arguments give INVALID and not NOT_MAIN_THREAD.
  fake_bridge::become_main_thread();
  OVRenPyAndroidHostBridgeV1 bridge = fake_bridge::full_table();
  OVRenPyAndroidSubstrateInitRecordV1 record{};
  ASSERT_EQ(lib.init(&bridge, &record), 0);
  // The first round goes through the API table, whose pointers were set inside the library; a null
  // runtime must be harmless to destroy.
  EXPECT_EQ(api->abi_version(), OV_RENPY_RUNTIME_ABI_VERSION);
  EXPECT_EQ(api->create(nullptr, nullptr, nullptr), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(api->start(nullptr), OV_RENPY_STATUS_INVALID);
  api->destroy(nullptr);

  // The second round calls the same four functions through their exported symbols, with pointer
  // parameters spelled as void pointers because only nulls are passed.
  auto exported_abi = reinterpret_cast<uint32_t (*)(void)>(dlsym(lib.handle, shared_names[0]));
  auto exported_create = reinterpret_cast<int (*)(const void *, const void *, void **)>(dlsym(lib.handle, shared_names[1]));
  auto exported_start = reinterpret_cast<int (*)(void *)>(dlsym(lib.handle, shared_names[2]));
  auto exported_destroy = reinterpret_cast<void (*)(void *)>(dlsym(lib.handle, shared_names[3]));
  EXPECT_EQ(exported_abi(), OV_RENPY_RUNTIME_ABI_VERSION);
  EXPECT_EQ(exported_create(nullptr, nullptr, nullptr), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(exported_start(nullptr), OV_RENPY_STATUS_INVALID);
  exported_destroy(nullptr);
  // Covers both rounds, including calls that the substrate makes between its own exported
  // functions: one that went through the global scope would have raised the count.
  EXPECT_EQ(*interposer_calls, 0) << "a substrate call reached the global scope's names";
}

}  // namespace

namespace {

// The shipped library offers no way to replace its runner or its backends: only the test variant
// exports the seams accessor.
TEST(OV_ABI_SUITE(ShippedSubstrate), ExportsNoSeams) {
  // RTLD_LOCAL keeps this library's symbols out of the global scope, so the lookups below go
  // through its own handle.
  void *shipped = dlopen(OV_TEST_SHIPPED_SUBSTRATE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(shipped, nullptr) << dlerror();
  // The two successful lookups show that the handle works and the library exports its entry
  // points, so the null for the seams accessor means that the symbol is really absent.
  EXPECT_NE(dlsym(shipped, OV_TEST_DESCRIPTOR_ACCESSOR), nullptr);
  EXPECT_NE(dlsym(shipped, "OVRenPyAndroidSubstrateInitV1"), nullptr);
  EXPECT_EQ(dlsym(shipped, OV_RENPY_SUBSTRATE_SEAMS_ACCESSOR), nullptr);
}

}  // namespace

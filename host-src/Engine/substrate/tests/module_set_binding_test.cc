// The substrate's binding of a native module set: the descriptor checks, one bound set with one
// owner thread, the hooks' results as statuses, and the rule that a registered module table pins
// every later bind.
#include <Python.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "binding_test_set.h"
#include "module_set_binding.h"
#include "ov_cubism_core_standin.h"
#include "ov_renpy/runtime_codes.h"

namespace {

#define OV_PASTE_(a, b) a##_##b
// The extra level lets OV_TEST_ABI_TAG expand before ## joins it; pasting directly would put the
// macro's own name into the suite name. With a tag of cp312 the suite becomes
// ModuleSetBinding_cp312.
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define BINDING_SUITE OV_PASTE(ModuleSetBinding, OV_TEST_ABI_TAG)

// Runs the call on a fresh thread and joins it before returning, so lambdas may capture the
// caller's locals by reference and the result is complete when read.
int on_other_thread(const std::function<int()> &call) {
  int result = -1;
  std::thread([&] { result = call(); }).join();
  return result;
}

// Each row breaks one thing in an otherwise valid set. A mismatch in magic, version, size,
// initializer ABI, union, substrate or ABI gives 2, and malformed contents give 1. The size is a
// lower bound, so 159 fails and 200 passes. Module names must strictly ascend and each index must
// match its position, while keyed entries may come in another order and may be fewer, but may not
// repeat.
TEST(BINDING_SUITE, DescriptorChecksInOrder) {
  static const char *const descending[] = {"media-backend-test", "live2d-cubism-5"};
  // Holds 1024 characters, one too many; starting one character in leaves 1023, which is accepted.
  // Being static, it can be used by the lambdas without a capture.
  static const std::string long_text(1024, 'x');
  struct Case {
    const char *name;
    std::function<void(BindingTestSet &)> edit;
    int expected;
  } cases[] = {
      {"valid", [](BindingTestSet &) {}, OV_RENPY_STATUS_OK},
      {"magic", [](BindingTestSet &s) { s.record.magic = OV_FOURCC('O', 'V', 'N', 'X'); }, 2},
      {"version 1.1", [](BindingTestSet &s) { s.record.version = 0x00010001; }, 2},
      {"size 159", [](BindingTestSet &s) { s.record.size = 159; }, 2},
      {"size 200 is accepted", [](BindingTestSet &s) { s.record.size = 200; }, 0},
      {"initializer abi 1", [](BindingTestSet &s) { s.record.initializer_abi = 1; }, 2},
      {"union of cp27", [](BindingTestSet &s) { s.record.union_id = "renpy-native-union-cp27-android"; }, 2},
      {"null substrate", [](BindingTestSet &s) { s.record.substrate_id = nullptr; }, 2},
      {"other abi", [](BindingTestSet &s) { s.record.abi = "cp311"; }, 2},
      {"empty profile", [](BindingTestSet &s) { s.record.engine_profile = ""; }, 1},
      {"1024-byte release", [](BindingTestSet &s) { s.record.engine_release = long_text.c_str(); }, 1},
      {"1023-byte set id", [](BindingTestSet &s) { s.record.set_id = long_text.c_str() + 1; }, 0},
      {"null digest", [](BindingTestSet &s) { s.record.digests[1] = nullptr; }, 1},
      {"upper-case digest",
       [](BindingTestSet &s) { s.record.digests[2] = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef"; }, 1},
      {"65-character digest",
       [](BindingTestSet &s) { s.record.digests[0] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0"; }, 1},
      {"null teardown", [](BindingTestSet &s) { s.record.teardown = nullptr; }, 1},
      {"null requirements", [](BindingTestSet &s) { s.record.requirements = nullptr; }, 1},
      {"no requirements at all", [](BindingTestSet &s) { s.record.requirements = nullptr, s.record.requirement_count = 0; }, 0},
      {"null modules", [](BindingTestSet &s) { s.record.modules = nullptr; }, 1},
      {"no modules", [](BindingTestSet &s) { s.record.module_count = 0; }, 1},
      {"4097 modules", [](BindingTestSet &s) { s.record.module_count = 4097; }, 1},
      // Counts are checked before a table is read: none of these may read past the tables.
      {"2^40 modules", [](BindingTestSet &s) { s.record.module_count = uint64_t{1} << 40; }, 1},
      {"2^40 modules and keyed",
       [](BindingTestSet &s) { s.record.module_count = s.record.keyed_module_count = uint64_t{1} << 40; }, 1},
      {"257 requirements", [](BindingTestSet &s) { s.record.requirement_count = 257; }, 1},
      {"5000 requirements", [](BindingTestSet &s) { s.record.requirement_count = 5000; }, 1},
      {"2^40 requirements", [](BindingTestSet &s) { s.record.requirement_count = uint64_t{1} << 40; }, 1},
      {"null keyed", [](BindingTestSet &s) { s.record.keyed_modules = nullptr; }, 1},
      {"no keyed", [](BindingTestSet &s) { s.record.keyed_module_count = 0; }, 1},
      {"more keyed than modules", [](BindingTestSet &s) { s.record.keyed_module_count = s.modules.size() + 1; }, 1},
      {"fewer keyed than modules", [](BindingTestSet &s) { s.record.keyed_module_count = 2; }, 0},
      {"descending requirements", [](BindingTestSet &s) { s.record.requirements = descending; }, 1},
      {"repeated requirement", [](BindingTestSet &s) { s.requirements[1] = s.requirements[0]; }, 1},
      {"empty requirement", [](BindingTestSet &s) { s.requirements[0] = ""; }, 1},
      {"module size 31", [](BindingTestSet &s) { s.modules[3].size = 31; }, 1},
      {"module index off", [](BindingTestSet &s) { s.modules[2].index = 3; }, 1},
      {"module name repeated", [](BindingTestSet &s) { s.modules[2].name = s.modules[1].name; }, 1},
      {"module names unsorted", [](BindingTestSet &s) { std::swap(s.modules[0].name, s.modules[1].name); }, 1},
      {"module without init", [](BindingTestSet &s) { s.modules[4].init = nullptr; }, 1},
      {"module without symbol", [](BindingTestSet &s) { s.modules[0].init_symbol = nullptr; }, 1},
      {"keyed size 39", [](BindingTestSet &s) { s.keyed[0].size = 39; }, 1},
      {"keyed index past the table", [](BindingTestSet &s) { s.keyed[1].module_index = 5; }, 1},
      {"keyed name differs", [](BindingTestSet &s) { s.keyed[2].name = "beta"; }, 1},
      {"keyed entry repeated", [](BindingTestSet &s) { s.keyed[3] = s.keyed[2]; }, 1},
      {"keyed without key", [](BindingTestSet &s) { s.keyed[0].key = ""; }, 1},
      {"keyed without init", [](BindingTestSet &s) { s.keyed[1].init = nullptr; }, 1},
      {"keyed in another order", [](BindingTestSet &s) { std::swap(s.keyed[0], s.keyed[4]); }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new set for each row keeps an edit from leaking into the next one.
    BindingTestSet set;
    c.edit(set);
    binding_test_hooks() = BindingTestHooks{};
    EXPECT_EQ(bind_selected_module_set(&set.record), c.expected);
    // The hook runs only for an accepted descriptor, so a rejected one must leave the count at 0.
    EXPECT_EQ(binding_test_hooks().bind_calls, c.expected == 0 ? 1 : 0);
    // An accepted set has to be unbound here, or the next row's bind would fail with 4 because a
    // set is already bound.
    if (c.expected == 0) {
      EXPECT_EQ(unbind_selected_module_set(&set.record), 0);
    }
  }
  EXPECT_EQ(bind_selected_module_set(nullptr), 1);
}

TEST(BINDING_SUITE, ModuleCountLimitIs4096) {
  for (size_t count : {size_t{4096}, size_t{4097}}) {
    SCOPED_TRACE(count);
    BindingTestSet set;
    std::vector<std::string> names;
    // Starting at 10000 gives all names the same width, so text order matches index order: m10000
    // up to m14095 for 4096 modules. Plain numbers would place m10 before m9 and fail the sort
    // check instead of the limit.
    for (size_t i = 0; i < count; ++i) names.push_back("m" + std::to_string(10000 + i));
    OVRenPyNativeModuleBindingV1 first = set.modules[0];
    set.modules.clear();
    // Runs only after names is complete, because growing that vector moves its strings and could
    // leave earlier c_str pointers dangling.
    for (size_t i = 0; i < count; ++i)
      set.modules.push_back({32, static_cast<uint32_t>(i), names[i].c_str(), "PyInit_m", first.init});
    // One keyed entry is enough, since there may be fewer of them than modules, but its name must
    // equal that of the module it points to.
    set.keyed.resize(1);
    set.keyed[0].name = names[0].c_str();
    // The tables have changed length and may have moved, so the record must be pointed at them
    // again before the bind.
    set.attach();
    const int status = bind_selected_module_set(&set.record);
    EXPECT_EQ(status, count == 4096 ? 0 : 1);
    if (status == 0) {
      EXPECT_EQ(unbind_selected_module_set(&set.record), 0);
    }
  }
}

// Bind and unbind hooks share one mapping: 0 stays 0, 1 and 2 become 1, 3 becomes 2, and other
// values such as 7 or -1 become 6. The teardown hook maps 2 to 4 and 3 to 6 instead.
TEST(BINDING_SUITE, HookResultsBecomeStatuses) {
  struct Case {
    int hook;
    int expected;
  } bind_cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {7, 6}, {-1, 6}};
  BindingTestSet set;
  for (const Case &c : bind_cases) {
    SCOPED_TRACE("bind hook " + std::to_string(c.hook));
    binding_test_hooks().bind = c.hook;
    EXPECT_EQ(bind_selected_module_set(&set.record), c.expected);
    binding_test_hooks().unbind = 0;
    // The unbind shows whether the set was kept: 0 after a successful bind, and 4 after a refusing
    // hook, since nothing is bound then.
    EXPECT_EQ(unbind_selected_module_set(&set.record), c.expected == 0 ? 0 : 4) << "bound after a refusing hook";
  }
  binding_test_hooks().bind = 0;
  for (const Case &c : bind_cases) {
    SCOPED_TRACE("unbind hook " + std::to_string(c.hook));
    ASSERT_EQ(bind_selected_module_set(&set.record), 0);
    binding_test_hooks().unbind = c.hook;
    EXPECT_EQ(unbind_selected_module_set(&set.record), c.expected);
    binding_test_hooks().unbind = 0;
    // With the hook answering 0 again, a second unbind tells the two outcomes apart. After hook
    // result 3, the first unbind gives 2 and the set stays bound, so this one gives 0; after a
    // success there is nothing left and it gives 4.
    EXPECT_EQ(unbind_selected_module_set(&set.record), c.expected == 0 ? 4 : 0) << "a failed unbind let go";
  }
  // The teardown hook has its own table, and only its success clears Cubism Core's log callback.
  struct TeardownCase {
    int hook;
    int expected;
  } teardown_cases[] = {{0, 0}, {1, 1}, {2, 4}, {3, 6}, {9, 6}};
  ASSERT_EQ(bind_selected_module_set(&set.record), 0);
  // Being bound is not enough for the cleanup; the set must also be claimed.
  EXPECT_EQ(selected_module_set_media_cleanup(), 4) << "cleaned up an unclaimed set";
  const OVRenPyNativeModuleSetV1 *claimed = nullptr;
  ASSERT_EQ(claim_selected_module_set(&claimed), 0);
  // All five rows run on the same claim, so neither a failed nor a successful cleanup gives the
  // claim up.
  for (const TeardownCase &c : teardown_cases) {
    SCOPED_TRACE("teardown hook " + std::to_string(c.hook));
    binding_test_hooks().teardown = c.hook;
    // Read afresh for each row, because the counter keeps growing and only the difference made by
    // this cleanup matters.
    const long resets = ov_cubism_core_call_count("csmSetLogFunction");
    EXPECT_EQ(selected_module_set_media_cleanup(), c.expected);
    EXPECT_EQ(ov_cubism_core_call_count("csmSetLogFunction"), resets + (c.expected == 0 ? 1 : 0));
  }
  EXPECT_EQ(on_other_thread([] { return selected_module_set_media_cleanup(); }), 4);
  EXPECT_EQ(release_selected_module_set(claimed), 0);
}

// The set is bound by a thread that has ended before the checks begin, so the test's own thread
// can neither claim nor unbind it. It is still bound when the test finishes, and a later test that
// binds needs a process of its own.
TEST(BINDING_SUITE, OneSetAtATimeOwnedByTheThreadThatBoundIt) {
  BindingTestSet set, other;
  ASSERT_EQ(on_other_thread([&] { return bind_selected_module_set(&set.record); }), 0);
  // Cleared after the first bind, so the count covers only the two attempts that must be refused.
  binding_test_hooks().bind_calls = 0;
  EXPECT_EQ(bind_selected_module_set(&other.record), 4);
  EXPECT_EQ(bind_selected_module_set(&set.record), 4);
  EXPECT_EQ(binding_test_hooks().bind_calls, 0) << "a second bind reached the hook";
  // Starts as a non-null marker that is not dereferenced, so the null seen afterwards proves that
  // the failed claim wrote it.
  const OVRenPyNativeModuleSetV1 *claimed = reinterpret_cast<const OVRenPyNativeModuleSetV1 *>(0x1);
  EXPECT_EQ(claim_selected_module_set(&claimed), 4) << "claimed by a thread that does not own the set";
  EXPECT_EQ(claimed, nullptr);
  EXPECT_EQ(unbind_selected_module_set(&set.record), 4);
  // Starts at 9 for the same purpose: a failed lookup must set it to 0.
  uint32_t abi = 9;
  void (*init)(void) = nullptr;
  EXPECT_EQ(find_selected_native_module("alpha", &abi, &init), 4);
  EXPECT_EQ(abi, 0u);
}

// Follows the required order of bind, claim, lookup and release, and tries each step too early or
// twice; those attempts give 4.
TEST(BINDING_SUITE, ClaimLookupAndReleaseOnTheOwner) {
  BindingTestSet set;
  uint32_t abi = 0;
  void (*init)(void) = nullptr;
  ASSERT_EQ(bind_selected_module_set(&set.record), 0);
  EXPECT_EQ(find_selected_native_module("alpha", &abi, &init), 4) << "found before any session claimed the set";
  EXPECT_EQ(release_selected_module_set(&set.record), 4) << "released an unclaimed set";
  EXPECT_EQ(claim_selected_module_set(nullptr), 1);
  const OVRenPyNativeModuleSetV1 *claimed = nullptr;
  ASSERT_EQ(claim_selected_module_set(&claimed), 0);
  EXPECT_EQ(claimed, &set.record);
  EXPECT_EQ(claim_selected_module_set(&claimed), 4);
  EXPECT_EQ(unbind_selected_module_set(&set.record), 4) << "unbound a claimed set";

  // A found name gives 0, an unknown one 5, and an empty or null one 1. The name "alph" checks
  // that a prefix of "alpha" does not match.
  struct Lookup {
    const char *name;
    int expected;
  } lookups[] = {{"gamma", 0}, {"alpha", 0}, {"zeta", 5}, {"alph", 5}, {"", 1}, {nullptr, 1}};
  for (const Lookup &l : lookups) {
    SCOPED_TRACE(l.name == nullptr ? "null" : l.name);
    EXPECT_EQ(find_selected_native_module(l.name, &abi, &init), l.expected);
    // Both outputs are cleared on failure, so values from the successful lookup before cannot
    // survive into a failing row.
    EXPECT_EQ(abi, l.expected == 0 ? 2u : 0u);
    EXPECT_EQ(init != nullptr, l.expected == 0);
  }
  EXPECT_EQ(find_selected_native_module("alpha", nullptr, &init), 1);
  EXPECT_EQ(on_other_thread([&] { return find_selected_native_module("alpha", &abi, &init); }), 4);
  EXPECT_EQ(on_other_thread([&] { return release_selected_module_set(&set.record); }), 4);
  // The refused release from the other thread left the claim in place, so the owner can still
  // release it here.
  EXPECT_EQ(release_selected_module_set(&set.record), 0);
  EXPECT_EQ(find_selected_native_module("alpha", &abi, &init), 4);
  EXPECT_EQ(release_selected_module_set(&set.record), 4);
}

// Once a table is registered with CPython it cannot be taken back, so later binds must bring the
// same table. This holds after the set is released, which is why the comparisons come after the
// release.
TEST(BINDING_SUITE, RegisteredTablePinsEveryLaterBind) {
  BindingTestSet set;
  BindingTestSet other;
  // Starts non-empty, so the empty string checked below shows that the query clears the buffer
  // when it has no objection.
  char reason[256] = "x";
  EXPECT_EQ(selected_module_set_bindable(&other.record, reason, sizeof reason), 0) << "before any registration";
  EXPECT_STREQ(reason, "");
  const OVRenPyNativeModuleSetV1 *claimed = nullptr;
  ASSERT_EQ(bind_selected_module_set(&set.record), 0);
  ASSERT_EQ(claim_selected_module_set(&claimed), 0);
  ASSERT_EQ(register_selected_module_inittab(), 0);
  EXPECT_EQ(register_selected_module_inittab(), 0) << "a second registration is not a no-op";
  // The registration has to come first, because CPython's table of built-in modules may only be
  // extended before the interpreter is initialized.
  Py_InitializeEx(0);
  // The set's modules are CPython built-ins now.
  PyObject *alpha = PyImport_ImportModule("alpha");
  ASSERT_NE(alpha, nullptr);
  Py_DECREF(alpha);
  // The import ran the set's own init function, and ran it once.
  EXPECT_EQ(module_init_calls().alpha, 1);
  // Release also gives up the binding: the rows below bind again without an unbind in between.
  ASSERT_EQ(release_selected_module_set(&set.record), 0);

  BindingTestSet copy;  // equal tables at other addresses
  // Copies the table pointers along with the rest, so only the set id and release differ from the
  // registered set.
  OVRenPyNativeModuleSetV1 alias = set.record;
  alias.set_id = "renpy-0.0.0.2-test-android";
  alias.engine_release = "0.0.0.2";
  static const char other_digest[] = "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";
  static const std::string same_digest = kTestDigest;  // equal text elsewhere
  // What is pinned is the address of the tables, their counts and the text of the third digest;
  // the set id, the release and the first digest may change. The row with one module fewer lowers
  // both counts, because more keyed entries than modules would fail the descriptor check with 1
  // before the pin is compared.
  struct Case {
    const char *name;
    std::function<void(OVRenPyNativeModuleSetV1 &)> edit;
    int expected;
  } cases[] = {
      {"the same record", [](OVRenPyNativeModuleSetV1 &) {}, 0},
      {"an alias of it", [&](OVRenPyNativeModuleSetV1 &r) { r = alias; }, 0},
      {"its digest text at another address", [](OVRenPyNativeModuleSetV1 &r) { r.digests[2] = same_digest.c_str(); }, 0},
      {"other first digests", [](OVRenPyNativeModuleSetV1 &r) { r.digests[0] = other_digest; }, 0},
      {"an equal table elsewhere", [&](OVRenPyNativeModuleSetV1 &r) { r = copy.record; }, 4},
      {"one module fewer", [](OVRenPyNativeModuleSetV1 &r) { r.module_count -= 1, r.keyed_module_count -= 1; }, 4},
      {"another third digest", [](OVRenPyNativeModuleSetV1 &r) { r.digests[2] = other_digest; }, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Edits go to a copy, so the registered record stays as it was for the following rows.
    OVRenPyNativeModuleSetV1 record = set.record;
    c.edit(record);
    // The query answers from any thread what bind would, and names the set that holds the table.
    char why[256] = "";
    EXPECT_EQ(on_other_thread([&] { return selected_module_set_bindable(&record, why, sizeof why); }), c.expected);
    // A refusal must mention the set id of the registered set, and an accepted record must leave
    // that id out of the message.
    EXPECT_EQ(std::string(why).find(set.record.set_id) != std::string::npos, c.expected != 0) << why;
    EXPECT_EQ(bind_selected_module_set(&record), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(unbind_selected_module_set(&record), 0);
    }
  }
  ASSERT_EQ(bind_selected_module_set(&set.record), 0);
  ASSERT_EQ(claim_selected_module_set(&claimed), 0);
  // Passes although the interpreter is already running, because the table was registered earlier;
  // a first registration at this point would fail.
  EXPECT_EQ(register_selected_module_inittab(), 0) << "the next session's registration must pass";
  EXPECT_EQ(release_selected_module_set(&set.record), 0);
}

// The first attempt fails because the set is bound but not claimed. The failure is remembered for
// the process: claiming the set does not help, and later binds are refused with 4 even for a valid
// descriptor.
TEST(BINDING_SUITE, RegistrationWithoutAClaimedSetFailsForGood) {
  BindingTestSet set;
  ASSERT_EQ(bind_selected_module_set(&set.record), 0);
  EXPECT_EQ(register_selected_module_inittab(), -1);
  const OVRenPyNativeModuleSetV1 *claimed = nullptr;
  ASSERT_EQ(claim_selected_module_set(&claimed), 0);
  EXPECT_EQ(register_selected_module_inittab(), -1) << "a failed registration was retried";
  ASSERT_EQ(release_selected_module_set(&set.record), 0);
  EXPECT_EQ(bind_selected_module_set(&set.record), 4);
  char reason[256] = "";
  EXPECT_EQ(selected_module_set_bindable(&set.record, reason, sizeof reason), 4);
  EXPECT_STREQ(reason, "the compiled-module table could not be registered in this process");
  // Breaks only the ABI, which gives 2 although the failed registration alone would give 4. The
  // call also shows that the query works without a reason buffer.
  OVRenPyNativeModuleSetV1 broken = set.record;
  broken.abi = "cp27";
  EXPECT_EQ(selected_module_set_bindable(&broken, nullptr, 0), 2) << "the descriptor check comes first";
}

TEST(BINDING_SUITE, RegistrationAfterTheInterpreterStartedFails) {
  // Started before anything is registered, which makes the first registration below too late even
  // though the set is properly bound and claimed.
  Py_InitializeEx(0);
  BindingTestSet set;
  const OVRenPyNativeModuleSetV1 *claimed = nullptr;
  ASSERT_EQ(bind_selected_module_set(&set.record), 0);
  ASSERT_EQ(claim_selected_module_set(&claimed), 0);
  EXPECT_EQ(register_selected_module_inittab(), -1);
  ASSERT_EQ(release_selected_module_set(&set.record), 0);
  // The late registration blocks further binds just as one without a claim does.
  EXPECT_EQ(bind_selected_module_set(&set.record), 4);
}

}  // namespace

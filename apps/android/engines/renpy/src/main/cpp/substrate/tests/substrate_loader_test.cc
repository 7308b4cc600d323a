// Loading the process's one substrate: what an accepted load holds and keeps, the ABI tags it
// takes, the binding to one ABI for good, and libraries that cannot be opened or initialised.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ov_platform/log_capture.h"
#include "ov_renpy/host_bridge.h"
#include "substrate_fixtures.h"
#include "testing/substrate_testing.h"

namespace {

using substrate_test::fixtureCalls;
using substrate_test::loadVariant;
using substrate_test::variantIsLoaded;

// Tag, priority and the whole text have to match; 4 is Android's info priority. A message that
// merely contains the text does not count.
bool loggedAtInfo(const std::string &text) {
  for (const auto &line : ov_platform::CapturedLogs()) {
    if (line.tag == "OVRenPy" && line.priority == 4 && line.text == text) return true;
  }
  return false;
}

// Must run in a process without an earlier load, or init_calls and the log line would belong to
// that load.
TEST(SubstrateLoader, AcceptedSubstrateHoldsItsInitRecordAndDescriptorAndIsCached) {
  auto outcome = loadVariant("valid");
  ASSERT_NE(outcome.substrate, nullptr) << outcome.error;
  const ov_bridge::LoadedSubstrate &substrate = *outcome.substrate;
  EXPECT_EQ(substrate.abi, "cp312");
  EXPECT_EQ(substrate.fileName, "libvn_substrate_cp312.so");
  ASSERT_NE(substrate.handle, nullptr);
  EXPECT_EQ(substrate.initRecord.magic, OV_RENPY_SUBSTRATE_INIT_MAGIC);
  EXPECT_EQ(substrate.initRecord.version, OV_RENPY_SUBSTRATE_INIT_VERSION);
  EXPECT_NE(substrate.initRecord.native_module_set, nullptr);
  EXPECT_NE(substrate.initRecord.post_pending_call, nullptr);
  ASSERT_NE(substrate.initRecord.substrate_descriptor, nullptr);
  // Calls the accessor once more and expects the pointer that the loader stored, so the accessor
  // has to return one lasting descriptor and not a new one per call.
  EXPECT_EQ(substrate.descriptor, substrate.initRecord.substrate_descriptor());
  EXPECT_TRUE(substrate.catalogCache.empty());
  EXPECT_TRUE(
      loggedAtInfo("Loaded Ren'Py substrate renpy-substrate-cp312-android (libvn_substrate_cp312.so, "
                   "Python 3.12.1)"));

  const FixtureSubstrateCalls &calls = fixtureCalls(substrate);
  EXPECT_EQ(calls.init_calls, 1);
  // The substrate must receive a cleared record, so that a field it does not fill reads as null
  // instead of garbage.
  EXPECT_TRUE(calls.record_was_zeroed);
  EXPECT_EQ(calls.bridge_magic, OV_RENPY_HOST_BRIDGE_MAGIC);
  EXPECT_EQ(calls.bridge_version, OV_RENPY_HOST_BRIDGE_VERSION);
  EXPECT_EQ(calls.bridge_size, OV_RENPY_HOST_BRIDGE_SIZE);
  EXPECT_TRUE(calls.bridge_slots_present);

  std::string error;
  // Compares the shared pointers, so an equal but newly built object would fail. calls still
  // refers to the live record, which makes the second init_calls check meaningful.
  EXPECT_EQ(ov_renpy_bridge_testing_load_substrate("cp312", error), outcome.substrate);
  EXPECT_EQ(calls.init_calls, 1) << "the cached substrate is not initialised again";
}

// The init record's size is not read, the descriptor's and the table's may exceed what the bridge
// reads, the pending-call poster and keyboard reset may be absent, and a version answer may be
// the bare version text.
TEST(SubstrateLoader, AcceptsWhatItDoesNotRequire) {
  auto outcome = loadVariant("lenient");
  ASSERT_NE(outcome.substrate, nullptr) << outcome.error;
  // Code that uses these two pointers has to test them for null, since a substrate without them is
  // accepted.
  EXPECT_EQ(outcome.substrate->initRecord.post_pending_call, nullptr);
  EXPECT_EQ(outcome.substrate->initRecord.reset_keyboard_state, nullptr);
}

// Tags are compared whole, without trimming or case folding: "cp3" is only a prefix, "CP312"
// differs in case, and "cp312 " and "cp27\n" each have one character too many.
TEST(SubstrateLoader, RefusesAbiTagsThatAreNotExactlyKnown) {
  for (const char *abi : {"cp310", "CP312", "", "cp3", "cp312 ", "cp27\n"}) {
    SCOPED_TRACE(std::string("abi \"") + abi + "\"");
    auto outcome = loadVariant("valid", abi);
    EXPECT_EQ(outcome.substrate, nullptr);
    // The text also shows that the tag is checked before a file is opened. For cp310 an attempt to
    // open would have ended in a message starting with "Failed to load libvn_substrate_cp310.so".
    EXPECT_EQ(outcome.error, "Unknown Ren'Py Python ABI.");
  }
}

// Leaves the process bound to cp39 for good, so a test that needs cp312 cannot follow it in the
// same process.
TEST(SubstrateLoader, ProcessStaysBoundToTheFirstAbi) {
  auto first = loadVariant("valid", "cp39");
  ASSERT_NE(first.substrate, nullptr) << first.error;

  auto other = loadVariant("valid", "cp312");
  EXPECT_EQ(other.substrate, nullptr);
  EXPECT_EQ(other.error, "Ren'Py process already bound to substrate cp39; cannot switch to cp312 in the same process.");
  // The refused switch must not leave a second substrate library in the process.
  EXPECT_FALSE(variantIsLoaded("valid", "cp312"));

  // The cached answer needs no library: from an empty directory the same object comes back.
  ov_renpy_bridge_testing_set_substrate_directory(substrate_test::emptyDirectory());
  std::string error;
  EXPECT_EQ(ov_renpy_bridge_testing_load_substrate("cp39", error), first.substrate);
  EXPECT_EQ(fixtureCalls(*first.substrate).init_calls, 1);

  // An unknown tag is still named as such, not as a switch.
  EXPECT_EQ(ov_renpy_bridge_testing_load_substrate("cp310", error), nullptr);
  EXPECT_EQ(error, "Unknown Ren'Py Python ABI.");
}

TEST(SubstrateLoader, ConcurrentLoadsInitialiseOnceAndShareTheObject) {
  ov_renpy_bridge_testing_set_substrate_directory(substrate_test::fixtureDirectory("valid"));
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  // Sized before the threads start, so the vector never reallocates and each thread writes to its
  // own element without a lock.
  std::vector<std::shared_ptr<ov_bridge::LoadedSubstrate>> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop changes it while threads run. The rest is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      // A start barrier: each thread counts itself, then yields until all eight have arrived.
      // Without it the first load could finish before the last thread exists, and the test would
      // not exercise overlapping loads.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      std::string error;
      results[i] = ov_renpy_bridge_testing_load_substrate("cp312", error);
    });
  }
  // The results may be read only after the joins, which also make the threads' writes visible
  // here.
  for (auto &thread : threads) thread.join();
  ASSERT_NE(results[0], nullptr);
  for (const auto &result : results) EXPECT_EQ(result, results[0]);
  EXPECT_EQ(fixtureCalls(*results[0]).init_calls, 1);
}

TEST(SubstrateLoader, MissingLibraryNamesTheFileAndTheLoadersText) {
  ov_renpy_bridge_testing_set_substrate_directory(substrate_test::emptyDirectory());
  std::string error;
  EXPECT_EQ(ov_renpy_bridge_testing_load_substrate("cp312", error), nullptr);
  const std::string prefix = "Failed to load libvn_substrate_cp312.so: ";
  // rfind with position 0 can match only at the start, so this is a prefix test. The search below
  // begins after the prefix, where the dynamic linker's own text follows.
  ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_NE(error.find("cannot open shared object file", prefix.size()), std::string::npos) << error;
}

TEST(SubstrateLoader, LibraryWithoutTheInitEntryIsRefusedAndUnloaded) {
  auto outcome = loadVariant("no_init");
  EXPECT_EQ(outcome.substrate, nullptr);
  const std::string prefix = "Missing OVRenPyAndroidSubstrateInitV1 in libvn_substrate_cp312.so: ";
  ASSERT_EQ(outcome.error.rfind(prefix, 0), 0u) << outcome.error;
  EXPECT_NE(outcome.error.find("undefined symbol: OVRenPyAndroidSubstrateInitV1", prefix.size()), std::string::npos)
      << outcome.error;
  // This library does open and fails only at the symbol lookup, so the loader holds a handle that
  // it has to close before it refuses.
  EXPECT_FALSE(variantIsLoaded("no_init"));

  // A refusal must not bind the process either: the same ABI loads from another directory
  // afterwards.
  auto retry = loadVariant("valid");
  EXPECT_NE(retry.substrate, nullptr) << retry.error;
}

}  // namespace

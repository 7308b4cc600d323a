// The three hooks: they answer only for the set's own records (by address), and teardown shuts the
// sound core down and closes what it left behind.
#include <gtest/gtest.h>

#include <vector>

#include "expected_sets.h"
#include "ov_renpy_modules/stand_in_sound_core.h"

// Declared as an untyped pointer, which is enough here: the tests only compare it with null.
extern "C" void *name_mutex;

namespace {

#define HOOKS_SUITE OV_ABI_SUITE(ModuleSetHooks)

// The base comes first, so the loops over this list run at least once even for a set without
// aliases.
std::vector<const OVRenPyNativeModuleSetV1 *> own_records() {
  std::vector<const OVRenPyNativeModuleSetV1 *> records{OV_TEST_LOOKUP(nullptr)};
  for (const ExpectedAlias &a : expected_set().aliases) records.push_back(OV_TEST_LOOKUP(a.set_id));
  return records;
}

TEST(HOOKS_SUITE, BindAndUnbindAcceptOwnRecordsOnlyByAddress) {
  for (const OVRenPyNativeModuleSetV1 *record : own_records()) {
    SCOPED_TRACE(record->set_id);
    EXPECT_EQ(record->bind(record), 0);
    EXPECT_EQ(record->unbind(record), 0);
  }
  const OVRenPyNativeModuleSetV1 *base = OV_TEST_LOOKUP(nullptr);
  // The copy has the same bytes at another address, so the answer 2 from each hook shows that
  // matching contents are not enough.
  const OVRenPyNativeModuleSetV1 copy = *base;
  EXPECT_EQ(base->bind(&copy), 2);
  EXPECT_EQ(base->unbind(&copy), 2);
  EXPECT_EQ(base->teardown(&copy), 2);
  EXPECT_EQ(ov_stand_in_sound_core_calls().quit, 0) << "a foreign record reached the sound core";
}

TEST(HOOKS_SUITE, TeardownOfACoreNeverStartedOnlyAsksItToQuit) {
  const OVRenPyNativeModuleSetV1 *base = OV_TEST_LOOKUP(nullptr);
  EXPECT_EQ(base->teardown(base), 0);
  // These are absolute counts, so this test needs counters that start at zero. The next test
  // compares with a snapshot instead.
  OvStandInSoundCoreCalls calls = ov_stand_in_sound_core_calls();
  EXPECT_EQ(calls.quit, 1);
  EXPECT_EQ(calls.device_closes, 0);
  EXPECT_EQ(calls.periodic, 0);
}

TEST(HOOKS_SUITE, TeardownClosesStreamsAndDropsTheMutexOnce) {
  for (const OVRenPyNativeModuleSetV1 *record : own_records()) {
    SCOPED_TRACE(record->set_id);
    // Taken anew for each record, because the counters keep growing from one round to the next.
    const OvStandInSoundCoreCalls before = ov_stand_in_sound_core_calls();
    // Each round starts the core again, since the teardown of the round before took it down. The
    // mutex must exist at this point, or finding it null after the teardown would prove nothing.
    RPS_init(44100, 2, 1024, 0, 0, 0);
    ASSERT_NE(name_mutex, nullptr);
    EXPECT_EQ(record->teardown(record), 0);
    EXPECT_EQ(name_mutex, nullptr);
    OvStandInSoundCoreCalls calls = ov_stand_in_sound_core_calls();
    EXPECT_EQ(calls.device_closes, before.device_closes + 1);
    EXPECT_EQ(calls.periodic, before.periodic + 1);
    // Nothing is left to close or destroy the second time.
    EXPECT_EQ(record->teardown(record), 0);
    calls = ov_stand_in_sound_core_calls();
    // Both teardowns ask the core to quit, hence plus 2, while the periodic count stays at plus 1
    // from the first.
    EXPECT_EQ(calls.quit, before.quit + 2);
    EXPECT_EQ(calls.periodic, before.periodic + 1);
  }
}

}  // namespace

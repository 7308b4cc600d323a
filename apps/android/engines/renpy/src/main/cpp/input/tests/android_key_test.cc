// androidKey: BACK and MENU reach the engine as the keys the game mapped them to; everything
// else, and every key of a finished Session, stays with Java.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host_bridge/session_slots.h"
#include "testing/bridge_testing.h"
#include "testing/engine_thread_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

namespace natives = bridge_test::natives;
using bridge_test::RecordingRuntime;

// Android's key codes for BACK and MENU.
constexpr int kBack = 4;
constexpr int kMenu = 82;

// One key press with the mapping that precedes it. type and code matter only when taken is true.
struct KeyCase {
  const char *name;
  int backTarget;  // mapped through map_key; 0 leaves BACK unmapped
  int menuTarget;
  int keyCode;
  bool down;
  bool taken;
  uint32_t type;  // of the event the runtime gets when taken
  int32_t code;
};
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

// Type 5 is the key-down event and 6 the key-up event. In MenuMappedDown both keys are mapped, so
// code 7 rather than 41 shows that MENU used its own target.
const KeyCase kKeyCases[] = {
    {"BackUnmapped", 0, 7, kBack, true, false, 0, 0},
    {"BackMappedDown", 41, 0, kBack, true, true, 5, 41},
    {"BackMappedUp", 41, 0, kBack, false, true, 6, 41},
    {"MenuUnmapped", 41, 0, kMenu, false, false, 0, 0},
    {"MenuMappedUp", 0, 7, kMenu, false, true, 6, 7},
    {"MenuMappedDown", 41, 7, kMenu, true, true, 5, 7},
    {"OtherKeyWithBothMapped", 41, 7, 111, true, false, 0, 0},
    {"KeyCodeZero", 41, 7, 0, true, false, 0, 0},
    {"VolumeKey", 41, 7, 24, true, false, 0, 0},
    {"NegativeBack", 41, 7, -kBack, true, false, 0, 0},
};

class AndroidKeyTest : public EngineThreadTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AndroidKeyTest, RoutesThroughTheMappedTargets) {
  ASSERT_NE(prepareWithRuntime(), nullptr);
  const KeyCase &c = GetParam();
  // A zero target is not passed to map_key, so the unmapped rows test the state a new Session
  // starts with.
  if (c.backTarget != 0) {
    ASSERT_EQ(ov_renpy_android_map_key(kBack, c.backTarget), 1);
  }
  if (c.menuTarget != 0) {
    ASSERT_EQ(ov_renpy_android_map_key(kMenu, c.menuTarget), 1);
  }

  // The answer is checked before any engine task runs, because Java gets it without waiting for
  // the engine.
  EXPECT_EQ(natives::androidKey(c.keyCode, c.down, 123456789012LL), c.taken);
  // androidKey only queues the event; the runtime's recorder sees it once this thread runs the
  // tasks.
  runEngineTasks();
  const auto calls = RecordingRuntime::calls();
  if (!c.taken) {
    EXPECT_TRUE(calls.empty());
    return;
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "send_input");
  EXPECT_EQ(calls[0].runtime, RecordingRuntime::handle());
  const OVRenPyInputEventV1 &event = calls[0].input;
  // Checks the record's fields one by one, including those a key leaves at zero.
  EXPECT_EQ(event.size, 40u);
  EXPECT_EQ(event.type, c.type);
  // This time does not fit in 32 bits, so a narrowing on the way from Java would show.
  EXPECT_EQ(event.time_ms, 123456789012ULL);
  EXPECT_EQ(event.pointer_id, 0);
  EXPECT_EQ(event.x, 0.0f);
  EXPECT_EQ(event.y, 0.0f);
  EXPECT_EQ(event.code, c.code);
  EXPECT_EQ(event.modifiers, 0u);
  EXPECT_EQ(event.reserved, 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, AndroidKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto &info) { return std::string(info.param.name); });

using AndroidKeyNative = EngineThreadTest;

// The target is read when the key arrives. The first press therefore still reaches the runtime
// although BACK is unmapped before its task runs, and the second is never queued.
TEST_F(AndroidKeyNative, UnmappingGivesTheKeyBackToJava) {
  ASSERT_NE(prepareWithRuntime(), nullptr);
  ASSERT_EQ(ov_renpy_android_map_key(kBack, 41), 1);
  EXPECT_TRUE(natives::androidKey(kBack, true, 1));
  ASSERT_EQ(ov_renpy_android_map_key(kBack, 0), 1);
  EXPECT_FALSE(natives::androidKey(kBack, true, 2));
  runEngineTasks();
  EXPECT_EQ(RecordingRuntime::calls("send_input").size(), 1u);
}

TEST_F(AndroidKeyNative, WithoutASessionJavaKeepsTheKey) {
  // No Session is prepared here, so the library is loaded explicitly before the native is called.
  bridge_test::loadBridge();
  EXPECT_FALSE(natives::androidKey(kBack, true, 1));
  EXPECT_FALSE(natives::androidKey(kMenu, true, 1));
}

// Its task would be dropped, so the engine would not have handled the key.
TEST_F(AndroidKeyNative, ACompletedSessionTakesNoKey) {
  auto session = prepareWithRuntime();
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(ov_renpy_android_map_key(kBack, 41), 1);
  ASSERT_EQ(ov_renpy_android_map_key(kMenu, 7), 1);
  session->completed.store(true);  // SDL_main's end, before the Session leaves the current slot
  // BACK is still mapped and the Session still current, so the completed flag alone must refuse
  // the key.
  EXPECT_FALSE(natives::androidKey(kBack, true, 1));
  ov_renpy_bridge_testing_finish_session(session);
  EXPECT_FALSE(natives::androidKey(kMenu, false, 2));
  runEngineTasks();
  // Running the tasks first proves that the refused keys left nothing in the queue that would
  // reach the runtime later.
  EXPECT_TRUE(RecordingRuntime::calls().empty());
}

}  // namespace

// The host callbacks as the runtime calls them: through the record the bridge gives create, with
// the Session as user.
#include <gtest/gtest.h>

#include <string>

#include "ov_platform/log_capture.h"
#include "prepared_session_fixture.h"

namespace {

using RuntimeNotifications = PreparedSessionTest;

// With 8-byte pointers, user and the five callbacks take 48 of the 56 bytes, which leaves 8 for
// size and reserved. A change in the record's layout that alters its size shows up here.
TEST_F(RuntimeNotifications, RecordNamesTheSessionAndAllFiveCallbacks) {
  EXPECT_EQ(callbacks_.size, 56u);
  EXPECT_EQ(callbacks_.reserved, 0u);
  EXPECT_EQ(callbacks_.user, session_.get());
  EXPECT_NE(callbacks_.state_changed, nullptr);
  EXPECT_NE(callbacks_.log, nullptr);
  EXPECT_NE(callbacks_.interaction, nullptr);
  EXPECT_NE(callbacks_.startup_progress, nullptr);
  EXPECT_NE(callbacks_.game_progress, nullptr);
}

// Walks through the rule: 3 is stored as usual, 5 with reason 4 marks the failure, 6 is then
// ignored, and a second 5 replaces reason 4 with 2.
TEST_F(RuntimeNotifications, OnceFailedOnlyAnotherFailureChangesTheState) {
  callbacks_.state_changed(session_.get(), 3, 1);
  EXPECT_EQ(session_->state, 3);
  EXPECT_EQ(session_->reason, 1);
  EXPECT_FALSE(session_->errorReported.load());

  callbacks_.state_changed(session_.get(), 5, 4);
  EXPECT_TRUE(session_->errorReported.load());
  callbacks_.state_changed(session_.get(), 6, 0);
  EXPECT_EQ(session_->state, 5);
  EXPECT_EQ(session_->reason, 4);

  callbacks_.state_changed(session_.get(), 5, 2);
  EXPECT_EQ(session_->state, 5);
  EXPECT_EQ(session_->reason, 2);
}

TEST_F(RuntimeNotifications, LogLinesGoToTheAndroidLogAtTheirLevelsPriority) {
  struct Row {
    uint32_t level;
    int priority;
  };
  // Levels 0 to 3 map to Android's debug, info, warning and error priorities, 3 to 6. Values
  // outside that range, up to the largest uint32_t, fall back to info, 4.
  const Row rows[] = {{0, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 4}, {7, 4}, {0xFFFFFFFFu, 4}};
  // Drops what was captured during set-up, so that lines[i] below matches rows[i].
  ov_platform_log_clear();
  for (const Row &row : rows) {
    // The text is a temporary that dies after the call; the ring checks below hold only because
    // the callback keeps its own copy.
    callbacks_.log(session_.get(), row.level, ("level " + std::to_string(row.level)).c_str());
  }
  // Adds one line beyond the rows, hence the + 1 in both size checks.
  callbacks_.log(session_.get(), 1, nullptr);

  const auto lines = ov_platform::CapturedLogs();
  ASSERT_EQ(lines.size(), std::size(rows) + 1);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("level " + std::to_string(rows[i].level));
    EXPECT_EQ(lines[i].tag, "OVRenPy");
    EXPECT_EQ(lines[i].priority, rows[i].priority);
    EXPECT_EQ(lines[i].text, "level " + std::to_string(rows[i].level));
  }
  EXPECT_EQ(lines.back().text, "");
  ASSERT_EQ(session_->logs.size(), std::size(rows) + 1);
  EXPECT_EQ(session_->logs.front(), "level 0");
  EXPECT_EQ(session_->logs.back(), "") << "a null line is kept as an empty one";
}

TEST_F(RuntimeNotifications, RingKeepsTheLast128Lines) {
  for (int i = 1; i <= 130; ++i) callbacks_.log(session_.get(), 1, ("line " + std::to_string(i)).c_str());
  ASSERT_EQ(session_->logs.size(), 128u);
  EXPECT_EQ(session_->logs.front(), "line 3");
  EXPECT_EQ(session_->logs.back(), "line 130");
}

// The second call lacks 0x10 and replaces the stage values and flags, yet firstFrame must survive
// it.
TEST_F(RuntimeNotifications, FirstFrameStaysSetWhileStartupFieldsFollowTheLatestCall) {
  callbacks_.startup_progress(session_.get(), 12, 5, 13, 0x10, 40);
  EXPECT_TRUE(session_->firstFrame);
  callbacks_.startup_progress(session_.get(), 13, 13, 13, 0x08, 41);
  EXPECT_TRUE(session_->firstFrame);
  EXPECT_EQ(session_->stage, 13u);
  EXPECT_EQ(session_->stageDone, 13u);
  EXPECT_EQ(session_->stageTotal, 13u);
  EXPECT_EQ(session_->stageFlags, 0x08u);
  EXPECT_EQ(session_->stageSequence, 41u);
}

// 16 is the flag's value, 0x10. 0x0F sets all four bits below it, so none of those may count as a
// first frame.
TEST_F(RuntimeNotifications, StartupFlagsWithoutBit16LeaveFirstFrameClear) {
  callbacks_.startup_progress(session_.get(), 3, 1, 13, 0x0F, 1);
  EXPECT_FALSE(session_->firstFrame);
}

}  // namespace

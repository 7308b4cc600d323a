// Failures of the bridge's own, as SDL_main records them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ov_platform/log_capture.h"
#include "prepared_session_fixture.h"

namespace {

// One row of the table: text goes into the report, logged is the whole log line it must leave,
// error is what the session must hold. logged is error with "FAILURE: " in front, and null and
// empty text share one fallback sentence.
struct FailureCase {
  const char *name;
  const char *text;
  const char *logged;
  const char *error;
};

// googletest finds this through argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class SessionFailure : public PreparedSessionTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SessionFailure, MarksTheSessionFailedWithReason6AndLogsIt) {
  const FailureCase &row = GetParam();
  ov_bridge::Session *session = session_.get();
  // Lines captured before this point would count towards the exact one line expected below.
  ov_platform_log_clear();
  ov_renpy_bridge_testing_report_session_failure(*session, row.text);

  EXPECT_TRUE(session->errorReported.load());
  EXPECT_EQ(session->state, 5);
  EXPECT_EQ(session->reason, 6);
  EXPECT_EQ(session->error, row.error);
  const auto lines = ov_platform::CapturedLogs();
  // ASSERT rather than EXPECT, because lines[0] must not be read from an empty vector.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tag, "OVRenPy");
  EXPECT_EQ(lines[0].priority, 6);
  EXPECT_EQ(lines[0].text, row.logged);
}

INSTANTIATE_TEST_SUITE_P(
    Bridge, SessionFailure,
    ::testing::Values(FailureCase{"WithText", "Failed to bind Ren'Py native module set.",
                                  "FAILURE: Failed to bind Ren'Py native module set.",
                                  "Failed to bind Ren'Py native module set."},
                      FailureCase{"WithoutText", nullptr, "FAILURE: The native Ren'Py runtime failed.",
                                  "The native Ren'Py runtime failed."},
                      FailureCase{"EmptyText", "", "FAILURE: The native Ren'Py runtime failed.",
                                  "The native Ren'Py runtime failed."}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

using SessionFailureThenRuntime = PreparedSessionTest;

TEST_F(SessionFailureThenRuntime, ALaterRuntimeStateOtherThanFailedLeavesTheFailure) {
  ov_renpy_bridge_testing_report_session_failure(*session_, "boom");

  // State 6 after a failure is ignored: neither the state nor the reason moves.
  callbacks_.state_changed(session_.get(), 6, 0);
  EXPECT_EQ(session_->state, 5);
  EXPECT_EQ(session_->reason, 6);
  // Another 5 does get through, so its reason 3 replaces 6. The callback carries no text, and the
  // first report's error stays.
  callbacks_.state_changed(session_.get(), 5, 3);
  EXPECT_EQ(session_->state, 5);
  EXPECT_EQ(session_->reason, 3);
  EXPECT_EQ(session_->error, "boom");
}

}  // namespace

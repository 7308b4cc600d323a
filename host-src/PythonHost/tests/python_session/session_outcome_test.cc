// How a run ends: the entry checks and the outcome of each way the engine can finish.
#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <filesystem>
#include <thread>

#include "launch_script_text.h"
#include "ov_renpy/runtime_codes.h"
#include "python_host_state.h"
#include "session_fixture.h"

namespace fs = std::filesystem;

namespace {

#define OV_PASTE_(a, b) a##_##b
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define CHECK_SUITE OV_PASTE(PythonSessionChecks, OV_TEST_ABI_TAG)
#define OUTCOME_SUITE OV_PASTE(PythonSessionOutcome, OV_TEST_ABI_TAG)

using CHECK_SUITE = ov_test::SessionFixture;

// The refusals must have no effect: at the end the lifecycle call list is still empty and the
// process is not poisoned.
TEST_F(CHECK_SUITE, RefusesBadArgumentsAndHostsThatMayNotRun) {
  OVRenPyPythonSessionResultV1 record{};
  record.size = sizeof record;
  // A non-null pointer that is no host. It has to be turned down by its value alone, since the
  // memory behind it is a result record.
  OVRenPyPythonHost *stranger = reinterpret_cast<OVRenPyPythonHost *>(&record);
  EXPECT_EQ(run_python_session(stranger, &record), OV_RENPY_STATUS_WRONG_STATE) << "never started";
  start();
  EXPECT_EQ(run_python_session(nullptr, &record), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(run_python_session(host, nullptr), OV_RENPY_STATUS_INVALID);
  // Too small to hold the record.
  record.size = 27;
  EXPECT_EQ(run_python_session(host, &record), OV_RENPY_STATUS_INVALID);
  record.size = sizeof record;
  EXPECT_EQ(run_python_session(stranger, &record), OV_RENPY_STATUS_WRONG_STATE) << "not the current host";
  int other_thread = -1;
  // The host may run only on the thread that created it. Joining at once means the two threads
  // never use the host at the same time.
  std::thread([&] { other_thread = run_python_session(host, &record); }).join();
  EXPECT_EQ(other_thread, OV_RENPY_STATUS_WRONG_STATE);
  // Forced by hand to reach the state check, then set back to idle so that the host is usable
  // again.
  host->state = PYTHON_HOST_FAILED;
  EXPECT_EQ(run_python_session(host, &record), OV_RENPY_STATUS_WRONG_STATE) << "not idle";
  host->state = PYTHON_HOST_IDLE;
  EXPECT_EQ(control_value("_OV_LIFECYCLE_CALLS"), "[]");
  EXPECT_FALSE(poisoned());
}

TEST_F(CHECK_SUITE, EveryRunStartsFromAZeroedRecord) {
  start();
  // Calls the function directly because run() would clear the record first. A size of 64, larger
  // than the record, is accepted and kept, while the other values must be overwritten.
  result = OVRenPyPythonSessionResultV1{64, -5, 7, 7, 7, 7, 7};
  ASSERT_EQ(run_python_session(host, &result), OV_RENPY_STATUS_OK) << error();
  EXPECT_EQ(result.size, 64u);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.system_exit_caught, 0u);
  EXPECT_EQ(result.completed, 1u);
  EXPECT_EQ(result.primary_stage, 0u);
  EXPECT_EQ(result.secondary_stage, 0u);
  EXPECT_EQ(result.artifact_flags, 0u);
  EXPECT_TRUE(python_host_compiled_by_build(ov_launch_script)) << "the run compiled the launch script";
}

// The steps for the engine and the record, host state and error text they should lead to.
struct OutcomeRow {
  const char *name;
  const char *steps;
  const char *begin_error;  // begin_real_session raises this when set
  int status;
  int32_t exit_code;
  // Is 1 when the engine ended through SystemExit, whatever its code.
  uint32_t caught;
  uint32_t primary_stage;
  uint32_t host_state;
  const char *error_prefix;  // "" means the error text is empty
};

// Printed by its name in test listings.
void PrintTo(const OutcomeRow &row, std::ostream *out) { *out << row.name; }

// A nonzero exit is an orderly end: status 0, stage 4 and an idle host. An uncaught exception
// gives status 6, stage 3 and a failed host. Text as the exit code counts as 1, and so does 2^70,
// which exceeds even 64 bits, while 2^32 is clamped to INT32_MAX.
const OutcomeRow kOutcomes[] = {
    {"Return", "[]", nullptr, 0, 0, 0, 0, PYTHON_HOST_IDLE, ""},
    {"ExitWithoutCode", R"([{"do": "exit"}])", nullptr, 0, 0, 1, 0, PYTHON_HOST_IDLE, ""},
    {"ExitNone", R"([{"do": "exit", "code": null}])", nullptr, 0, 0, 1, 0, PYTHON_HOST_IDLE, ""},
    {"ExitZero", R"([{"do": "exit", "code": 0}])", nullptr, 0, 0, 1, 0, PYTHON_HOST_IDLE, ""},
    {"ExitThree", R"([{"do": "exit", "code": 3}])", nullptr, 0, 3, 1, 4, PYTHON_HOST_IDLE,
     "stage=python.system_exit\nexception.type=SystemExit\nexception.value=3\n"
     "exception.traceback=<captured by Ren'Py artifact>\nartifact.log.txt.status=captured"},
    {"ExitText", R"([{"do": "exit", "code": "x"}])", nullptr, 0, 1, 1, 4, PYTHON_HOST_IDLE,
     "stage=python.system_exit\nexception.type=SystemExit\nexception.value=x\n"},
    // Beyond 32 bits the code saturates instead of wrapping (2^32 would wrap to a clean 0).
    {"ExitBeyond32Bits", R"([{"do": "exit", "code": 4294967296}])", nullptr, 0, INT32_MAX, 1, 4, PYTHON_HOST_IDLE,
     "stage=python.system_exit\nexception.type=SystemExit\nexception.value=4294967296\n"},
    {"ExitBelow32Bits", R"([{"do": "exit", "code": -4294967296}])", nullptr, 0, INT32_MIN, 1, 4, PYTHON_HOST_IDLE,
     "stage=python.system_exit\n"},
    {"ExitBeyond64Bits", R"([{"do": "exit", "code": 1180591620717411303424}])", nullptr, 0, 1, 1, 4,
     PYTHON_HOST_IDLE, "stage=python.system_exit\n"},
    {"Raise", R"([{"do": "raise", "message": "boom"}])", nullptr, 6, 0, 0, 3, PYTHON_HOST_FAILED,
     "RuntimeError: boom at "},
    {"BeginRealSessionRaises", R"([{"do": "exit", "code": 0}])", "begin failed", 6, 0, 0, 1, PYTHON_HOST_FAILED,
     "RuntimeError: begin failed at "},
};

class OUTCOME_SUITE : public ov_test::SessionFixture, public ::testing::WithParamInterface<OutcomeRow> {};

TEST_P(OUTCOME_SUITE, IsRecordedAndLeavesTheProcessUsable) {
  const OutcomeRow &row = GetParam();
  write_steps(row.steps);
  start();
  // Set between creating the host and running it, so that begin_real_session finds it when called.
  if (row.begin_error != nullptr) knobs(std::string("_TEST_BEGIN_ERROR = '") + row.begin_error + "'\n");
  EXPECT_EQ(run(), row.status) << error();
  EXPECT_EQ(result.exit_code, row.exit_code);
  EXPECT_EQ(result.system_exit_caught, row.caught);
  // Holds for the failing rows too, because cleanup succeeds in each of them.
  EXPECT_EQ(result.completed, 1u);
  EXPECT_EQ(result.primary_stage, row.primary_stage);
  EXPECT_EQ(result.secondary_stage, 0u);
  EXPECT_EQ(host->state, row.host_state);
  // A clean end quotes no files, so there are neither artifact flags nor an error text.
  if (row.error_prefix[0] == '\0') {
    EXPECT_EQ(error(), "");
    EXPECT_EQ(result.artifact_flags, 0u);
  } else {
    EXPECT_EQ(error().rfind(row.error_prefix, 0), 0u) << error();
  }
  // The engine's log serves as evidence that it was launched. In BeginRealSessionRaises the
  // scripted exit is never reached, so the file must not exist.
  bool engine_ran = fs::exists(logs + "/log.txt");
  EXPECT_EQ(engine_ran, row.begin_error == nullptr) << "the launch script runs only after begin_real_session";
  // Cleanup is the last lifecycle call even when begin_real_session raised.
  EXPECT_EQ(control_value("_OV_LIFECYCLE_CALLS[-1]"), "('cleanup', True)");
  EXPECT_FALSE(poisoned());
  // A failed state belongs to the host and ends with it. The process can create and release
  // another one, in contrast to a run whose cleanup failed.
  ASSERT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
  host = nullptr;
  EXPECT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engine, OUTCOME_SUITE, ::testing::ValuesIn(kOutcomes),
                         [](const ::testing::TestParamInfo<OutcomeRow> &info) { return std::string(info.param.name); });

// The engine handles the exception itself, writes its report and exits with code 2. The run
// therefore returns OK with stage 4, and the reason for the exit is found only in the quoted
// report.
TEST_F(CHECK_SUITE, ANonZeroExitQuotesTheEnginesOwnReport) {
  write_steps(R"([{"do": "report", "message": "scripted failure", "code": 2}])");
  start();
  EXPECT_EQ(run(), OV_RENPY_STATUS_OK) << error();
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.primary_stage, 4u);
  EXPECT_EQ(result.artifact_flags, PYTHON_SESSION_ARTIFACT_TRACEBACK | PYTHON_SESSION_ARTIFACT_LOG);
  const std::string text = error();
  // The two searches check both ends of the quoted block: it opens with the engine's apology and
  // closes with the exception line, directly before the traceback.txt artifact.
  EXPECT_NE(text.find("\nreported.exception=\n---\nI'm sorry, but an uncaught exception occurred.\n\nFull traceback:"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("RuntimeError: scripted failure\n\n---\nartifact.traceback.txt.status=captured"), std::string::npos)
      << text;
}

}  // namespace

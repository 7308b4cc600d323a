// Cleanup after the engine: whatever keeps it from succeeding poisons the process.
#include <gtest/gtest.h>

#include <ostream>

#include "ov_renpy/runtime_codes.h"
#include "python_host_state.h"
#include "session_fixture.h"

namespace {

#define OV_PASTE_(a, b) a##_##b
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define CLEANUP_SUITE OV_PASTE(PythonSessionCleanup, OV_TEST_ABI_TAG)

// One way for cleanup to fail. The knobs are Python assignments made in the control module after
// the host is created and before the run.
struct CleanupRow {
  const char *name;
  const char *steps;
  const char *knobs;
  uint32_t primary_stage;
  // Stays 0 when cleanup is the first failure. If the engine has failed already, its stage 3
  // remains primary and cleanup's stage 5 is recorded here.
  uint32_t secondary_stage;
  const char *error_prefix;
  const char *error_suffix;
};

// Printed by its name in test listings.
void PrintTo(const CleanupRow &row, std::ostream *out) { *out << row.name; }

// In LiveThreadThatCleanupMissed the knob makes cleanup report no problems although a thread is
// still running. The native count, which went from 1 to 2, has to catch it.
const CleanupRow kCleanups[] = {
    {"OneTextItem", "[]", "_TEST_CLEANUP_ANSWER = ('x',)", 5, 0, "repeat-session cleanup was incomplete: x", ""},
    {"NonTuple", "[]", "_TEST_CLEANUP_ANSWER = None", 5, 0, "cleanup returned a non-tuple result", ""},
    {"NonTextItem", "[]", "_TEST_CLEANUP_ANSWER = (3,)", 5, 0,
     "repeat-session cleanup was incomplete: non-text cleanup error", ""},
    {"Raises", "[]", "_TEST_CLEANUP_ERROR = 'cleanup broke'", 5, 0, "RuntimeError: cleanup broke at ", ""},
    {"AfterABootstrapFailure", R"([{"do": "raise", "message": "boom"}])", "_TEST_CLEANUP_ANSWER = ('x',)", 3, 5,
     "RuntimeError: boom at ",
     "\nsecondary.stage=python.cleanup\nsecondary.detail=repeat-session cleanup was incomplete: x"},
    {"LiveThread", R"([{"do": "thread", "name": "lingering"}, {"do": "exit", "code": 0}])", "", 5, 0,
     "repeat-session cleanup was incomplete: live Python threads: lingering", ""},
    {"LiveThreadThatCleanupMissed", R"([{"do": "thread", "name": "lingering"}, {"do": "exit", "code": 0}])",
     "_TEST_CLEANUP_ANSWER = ()", 5, 0, "native CPython thread-state inventory changed (1 baseline, 2 current)", ""},
};

class CLEANUP_SUITE : public ov_test::SessionFixture, public ::testing::WithParamInterface<CleanupRow> {};

TEST_P(CLEANUP_SUITE, FailsTheRunAndPoisonsTheProcess) {
  const CleanupRow &row = GetParam();
  write_steps(row.steps);
  start();
  knobs(std::string(row.knobs) + "\n");
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  // A failed cleanup leaves completed at 0, whereas an engine failure followed by a successful
  // cleanup sets it to 1.
  EXPECT_EQ(result.completed, 0u);
  EXPECT_EQ(result.primary_stage, row.primary_stage);
  EXPECT_EQ(result.secondary_stage, row.secondary_stage);
  const std::string text = error();
  EXPECT_EQ(text.rfind(row.error_prefix, 0), 0u) << text;
  const std::string suffix = row.error_suffix;
  // The size check comes first because the subtraction would wrap for a text shorter than the
  // suffix. An empty suffix matches any text.
  EXPECT_TRUE(text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
      << text;
  EXPECT_EQ(host->state, PYTHON_HOST_FAILED);
  EXPECT_TRUE(poisoned());
  // The process-wide message holds at most 1023 characters. Its prefix takes 30, which leaves 993
  // for the start of the host's own error.
  EXPECT_EQ(std::string(python_host_error(nullptr)), "prior-session cleanup failed: " + text.substr(0, 1023 - 30));
  // Releasing the failed host still succeeds, but the poison belongs to the process and outlives
  // it, so the next create() is refused.
  ASSERT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
  host = nullptr;
  EXPECT_EQ(create(), OV_RENPY_STATUS_WRONG_STATE);
}

INSTANTIATE_TEST_SUITE_P(Engine, CLEANUP_SUITE, ::testing::ValuesIn(kCleanups),
                         [](const ::testing::TestParamInfo<CleanupRow> &info) { return std::string(info.param.name); });

}  // namespace

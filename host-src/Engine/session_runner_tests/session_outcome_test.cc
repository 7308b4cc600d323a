// How the runner reads a finished Python session: its status and the runtime's failure text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ov_renpy/runtime_codes.h"
#include "session_outcome.h"

namespace {

struct Outcome {
  const char *name;
  int run_status;
  OVRenPyPythonSessionResultV1 result;  // size, exit code, caught, completed, stages, artifacts
  const char *host_error;
  int status;
  const char *text;
};

constexpr uint32_t kSize = sizeof(OVRenPyPythonSessionResultV1);

// The text has two forms. A run that completed with status 0 but no clean exit "returned without a
// clean zero SystemExit"; a non-zero status or an incomplete run "execution failed", and an
// incomplete run with status 0 still yields 6. For example {kSize, 3, 1, 1, 4, 0, 1} is code 3,
// caught, completed, primary stage 4 (system_exit), no secondary stage, flags 0x1. A failed run
// whose stages and flags are all zero gets the short form with just the status, and a null or
// empty host text becomes "unknown Python error" wherever a text is appended.
const Outcome kOutcomes[] = {
    {"clean zero exit", 0, {kSize, 0, 1, 1, 0, 0, 0}, "", 0, ""},
    {"clean zero exit ignores a leftover host text", 0, {kSize, 0, 1, 1, 0, 0, 0}, "stale", 0, ""},
    {"normal return without anything to say", 0, {kSize, 0, 0, 1, 0, 0, 0}, "", 6,
     "Ren'Py returned without a clean zero SystemExit (caught=0, code=0)"},
    {"normal return with a host text", 0, {kSize, 0, 0, 1, 0, 0, 0}, "engine said so", 6,
     "Ren'Py returned without a clean zero SystemExit (caught=0, code=0, primary_stage=none, "
     "secondary_stage=none, artifact_flags=0x0): engine said so"},
    {"non-zero exit", 0, {kSize, 3, 1, 1, 4, 0, 1}, "", 6,
     "Ren'Py returned without a clean zero SystemExit (caught=1, code=3, primary_stage=system_exit, "
     "secondary_stage=none, artifact_flags=0x1): unknown Python error"},
    {"run failed in the bootstrap and cleanup", 6, {kSize, 0, 0, 0, 3, 5, 0x23}, "Traceback: boom", 6,
     "Ren'Py execution failed (status=6, primary_stage=bootstrap, secondary_stage=cleanup, artifact_flags=0x23): "
     "Traceback: boom"},
    {"run refused without diagnostics", 4, {kSize, 0, 0, 0, 0, 0, 0}, "not idle", 4,
     "Ren'Py execution failed (4): not idle"},
    {"cleanup incomplete after a zero status", 0, {kSize, 0, 1, 0, 5, 0, 0}, nullptr, 6,
     "Ren'Py execution failed (status=0, primary_stage=cleanup, secondary_stage=none, artifact_flags=0x0): "
     "unknown Python error"},
    {"incomplete without diagnostics or text", 0, {kSize, 0, 1, 0, 0, 0, 0}, "", 6,
     "Ren'Py execution failed (0): unknown Python error"},
    {"unknown stage numbers", 6, {kSize, 0, 0, 0, 9, 0, 0}, "x", 6,
     "Ren'Py execution failed (status=6, primary_stage=unknown, secondary_stage=none, artifact_flags=0x0): x"},
};

TEST(SessionOutcome, StatusAndTextFollowTheRunAndItsResult) {
  for (const Outcome &c : kOutcomes) {
    SCOPED_TRACE(c.name);
    char text[512];
    // Filled with non-zero bytes so that the clean exits pass only if the function itself writes
    // the empty string.
    memset(text, 'x', sizeof text);
    EXPECT_EQ(session_outcome(c.run_status, &c.result, c.host_error, text, sizeof text), c.status);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(SessionOutcome, LongHostTextsAreCutToTheBuffer) {
  const OVRenPyPythonSessionResultV1 failed = {kSize, 0, 0, 0, 3, 0, 0};
  std::string long_text(1000, 'e');
  // The function is told 64 bytes; the two beyond them are guards that show a write past the size.
  char text[64 + 2];
  text[64] = text[65] = '#';
  EXPECT_EQ(session_outcome(6, &failed, long_text.c_str(), text, 64), 6);
  // 63 characters and the terminator fill the 64 bytes exactly.
  EXPECT_EQ(strlen(text), 63u);
  EXPECT_EQ(text[64], '#') << "nothing written past the size";
}

TEST(SessionOutcome, StageLabels) {
  const char *const labels[] = {"none", "prepare", "session_module", "bootstrap", "system_exit", "cleanup", "unknown"};
  // 6 is the first number without a stage of its own, and UINT32_MAX below covers the far end of
  // the range.
  for (uint32_t stage = 0; stage < 7; ++stage) EXPECT_STREQ(session_stage_label(stage), labels[stage]) << stage;
  EXPECT_STREQ(session_stage_label(UINT32_MAX), "unknown");
}

}  // namespace

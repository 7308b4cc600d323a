// The embedded launch script and optional-integrations loader in a real interpreter, each case in
// its own process.
#include <gtest/gtest.h>

#include "bootstrap_texts.h"
#include "launch_script_text.h"
#include "python_cases.h"

namespace {

// Runs one named Python function's case; RunPythonCase answers an empty text for a pass, and any
// other text appears in the failure message.
void RunCase(const char *engine_dir, const char *module, const char *name) {
  // The stand-in engine's compiled modules come from an empty stand-in of the selected set.
  ov_test::StartPython({engine_dir, OV_TEST_CASES_DIR, OV_TEST_ENGINE_DIR "/tests/compiled"});
  // Both texts are handed over for every case, after the interpreter starts and before the case
  // runs.
  ov_test::SetCaseText("launch_script", ov_launch_script);
  ov_test::SetCaseText("optional_loader", ov_optional_loader_script);
  EXPECT_EQ(ov_test::RunPythonCase(module, name), "");
}

// The name is both the gtest name and, through #name, the Python case name, so a case must be
// renamed in both places.
#define LAUNCH_CASE(name) \
  TEST(LaunchScript, name) { RunCase(OV_TEST_CASES_DIR "/fake_engine", "launch_cases", #name); }
#define ENGINE_CASE(name) \
  TEST(LaunchScriptWithStandInEngine, name) { RunCase(OV_TEST_ENGINE_DIR, "engine_launch_cases", #name); }
// Passes the cases directory as engine_dir, so it stands twice in that list and no engine
// directory leads it.
#define LOADER_CASE(name) \
  TEST(OptionalIntegrations, name) { RunCase(OV_TEST_CASES_DIR, "optional_loader_cases", #name); }

LAUNCH_CASE(flags_without_developer_or_console_write_nothing)
LAUNCH_CASE(developer_and_console_flags_write_settings_while_bootstrap_runs)
LAUNCH_CASE(engine_exceptions_pass_through_after_restoration)
LAUNCH_CASE(an_unusable_temporary_root_fails_before_the_engine_starts)
LAUNCH_CASE(path_hooks_answer_the_session_roots)
LAUNCH_CASE(path_to_saves_names_auxiliary_directories_safely)
LAUNCH_CASE(path_to_common_prefers_the_first_existing_candidate)
LAUNCH_CASE(predefined_searchpath_takes_only_existing_common_directories)
LAUNCH_CASE(the_engine_report_is_kept_for_the_host)
LAUNCH_CASE(the_reporter_is_wrapped_only_while_bootstrap_runs)
LAUNCH_CASE(main_hooks_are_installed_and_then_restored)
LAUNCH_CASE(the_engine_is_started_from_the_session_module)

ENGINE_CASE(developer_and_console_settings_reach_the_engine)
ENGINE_CASE(the_engine_report_is_quoted_for_the_host)

LOADER_CASE(loading_twice_runs_the_source_once)
LOADER_CASE(unloading_removes_the_names_and_keeps_two_values)
LOADER_CASE(only_existing_values_are_preserved)
LOADER_CASE(a_failing_source_records_its_names_but_applies_no_state)

}  // namespace

// The stand-in engine's script steps, each case in a fresh interpreter.
#include <gtest/gtest.h>

#include "python_cases.h"

namespace {

// Runs each engine script case as its own GoogleTest test by starting Python with a fixed search
// path and calling the same-named case in the engine_cases module. The case returns text, and an
// empty result means success, so a failure shows its message in the test output. The order of the
// search path matters, because Python imports the first match it finds.
void RunEngineCase(const char *name) {
  // The scripted pygame layer goes ahead of the engine's own pygame_sdl2 package.
  ov_test::StartPython({OV_TEST_CASES_DIR "/fakes", OV_TEST_ENGINE_DIR, OV_TEST_CASES_DIR, OV_TEST_CASES_DIR "/compiled"});
  EXPECT_EQ(ov_test::RunPythonCase("engine_cases", name), "");
}

// The name serves as both the test name and, through #name, the Python case string, so a
// misspelled case still compiles and shows up only at run time.
#define ENGINE_CASE(name) \
  TEST(StandInEngine, name) { RunEngineCase(#name); }

ENGINE_CASE(startup_publishes_every_stage_to_the_first_frame)
ENGINE_CASE(startup_can_stop_short_of_the_first_frame)
ENGINE_CASE(publishing_steps_pass_their_values)
ENGINE_CASE(outcomes_follow_the_script)
ENGINE_CASE(reported_failures_write_the_engine_traceback)
ENGINE_CASE(report_answers_simple_full_and_file_name)
ENGINE_CASE(traceback_and_log_steps_write_their_files)
ENGINE_CASE(locations_come_from_the_launcher_hooks)
ENGINE_CASE(init_blocks_on_the_search_path_run_and_compile)
ENGINE_CASE(poll_logs_actions_and_a_stop_ends_the_game)
ENGINE_CASE(wait_tap_logs_events_until_the_tap)
ENGINE_CASE(wait_tap_ends_on_timeout_or_stop)
ENGINE_CASE(wait_tap_without_display_modules_still_times_out)
ENGINE_CASE(read_events_logs_until_an_event_with_every_field)
ENGINE_CASE(read_events_and_busy_end_on_timeout_or_stop)
ENGINE_CASE(discarded_events_are_lost_and_a_quit_event_ends_the_game)
ENGINE_CASE(platform_steps_call_the_platform_services)
ENGINE_CASE(shape_text_draws_the_visual_line_in_the_game_fonts)
ENGINE_CASE(relaunch_goes_through_the_host_handler)
ENGINE_CASE(shutdown_functions_log_and_fail_when_scripted)
ENGINE_CASE(audio_quit_joins_the_periodic_thread_bootstrap_started)
ENGINE_CASE(thread_step_leaves_a_live_thread)
ENGINE_CASE(unknown_steps_and_missing_scripts_fail)

}  // namespace

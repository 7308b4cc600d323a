// One Python 2.7 session through the host: the outcome of the engine's bootstrap, cleanup, the
// same-game restart loop and the session modules, each case in its own process.
#include <Python.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <fstream>
#include <string>

#include "compiled_texts_check.h"
#include "ov_renpy/runtime_codes.h"
#include "py27_fixture.h"
#include "py27_host_state.h"
#include "py27_texts.h"
#include "python_text_code.h"

namespace fs = std::filesystem;

namespace {

using Python27Session = ov_test::Py27Fixture;

// One way for the bootstrap to end and what the session must report for it. The numbers are
// compared with the result record, the text with the host's diagnostic.
struct OutcomeCase {
  const char *name;
  const char *bootstrap;
  int status;
  int32_t exit_code;
  // Tells whether a SystemExit ended the bootstrap, whatever its code: exit 3 is a failure and
  // still has 1 here.
  uint32_t system_exit;
  // The stage that failed first, 0 for none. The table uses 3 for an error from the bootstrap and
  // 4 for a failing exit; other cases here meet 1 for prepare and 5 for cleanup.
  uint32_t primary;
  const char *diagnostic; // the beginning of the session diagnostic, "" for none
};

// None and a zero of either integer type are successful exits, and 3 is passed on as it is. A text
// has no number and 1 << 40 does not fit the 32-bit exit code, so both are reported as 1.
const OutcomeCase kOutcomes[] = {
    {"returns", "pass", OV_RENPY_STATUS_OK, 0, 0, 0, ""},
    {"exit None", "raise SystemExit()", OV_RENPY_STATUS_OK, 0, 1, 0, ""},
    {"exit 0 long", "raise SystemExit(0L)", OV_RENPY_STATUS_OK, 0, 1, 0, ""},
    {"exit 3", "raise SystemExit(3)", OV_RENPY_STATUS_FAILURE, 3, 1, 4,
     "stage=python.system_exit\nexception.type=<type 'exceptions.SystemExit'>\nexception.value=3"},
    {"exit text", "raise SystemExit('bye')", OV_RENPY_STATUS_FAILURE, 1, 1, 4, "stage=python.system_exit"},
    {"exit too big", "raise SystemExit(1 << 40)", OV_RENPY_STATUS_FAILURE, 1, 1, 4, "stage=python.system_exit"},
    {"engine error", "raise ValueError('broken script')", OV_RENPY_STATUS_FAILURE, 0, 0, 3,
     "stage=python.bootstrap\nexception.type=<type 'exceptions.ValueError'>\nexception.value=broken script\n"
     "exception.traceback=\n---\nFile \"<ov-renpy py27 launch>\""},
};

// The outcomes follow one another in one process, so the loop also shows that a failed session
// does not keep the next one from starting.
TEST_F(Python27Session, TheEnginesEndIsClassified) {
  for (const OutcomeCase &c : kOutcomes) {
    write_bootstrap(c.bootstrap);
    ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << c.name << ": " << python_host_error(nullptr);
    EXPECT_EQ(run(), c.status) << c.name << ": " << python_host_error(host);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(result.system_exit_caught, c.system_exit) << c.name;
    EXPECT_EQ(result.primary_stage, c.primary) << c.name;
    EXPECT_EQ(result.secondary_stage, 0u) << c.name;
    // Set for failing bootstraps too, so it does not mean success. It is 0 in the case below where
    // the cleanup answers with a live thread.
    EXPECT_EQ(result.completed, 1u) << c.name;
    std::string diagnostic = c.diagnostic[0] != '\0' ? python_host_error(host) : "";
    // Only the beginning is compared, because the rest of a traceback depends on paths and line
    // positions.
    EXPECT_EQ(diagnostic.compare(0, strlen(c.diagnostic), c.diagnostic), 0) << c.name << ": " << diagnostic;
    EXPECT_EQ(host->state, 0) << c.name;
    ASSERT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
    host = nullptr;
    // Every attempt imports the engine afresh.
    EXPECT_EQ(python("import sys\nassert 'renpy.bootstrap' not in sys.modules\n"), "") << c.name;
  }
}

// The build compiled the host's own texts with CPython 2.7 at the host's optimisation level: a
// session runs that code, which is what the sources compile to.
TEST_F(Python27Session, ASessionRunsTheBuildsCodeOfTheHostsTexts) {
  write_bootstrap("pass");
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  ASSERT_EQ(run(), OV_RENPY_STATUS_OK) << python_host_error(host);
  EXPECT_TRUE(python_host_compiled_by_build(ov_py27_launch_script));
  EXPECT_TRUE(python_host_compiled_by_build(ov_py27_process_state_script));
  ov_test::ExpectBuiltTextsMatchTheirSources({{ov_py27_launch_script, "<ov-renpy py27 launch>"},
                                              {ov_py27_process_state_script, "<ov-renpy py27 process state>"}});
  ov_test::ExpectUnusableTablesFallBack({ov_py27_launch_script, "<ov-renpy py27 launch>"});
}

TEST_F(Python27Session, PrepareGetsTheSessionsPathsAndRootsAndTheLaunchScriptItsGlobals) {
  // The directories and the archive made here show up again in the expected module search path
  // below.
  make_dir("game/game");
  make_dir("game/lib/python2.7");
  write_file(fs::path(renpy) / "renpy.zip", "");
  // The body runs as the engine would, inside the session. Its last line writes the launch
  // directory's path into the game root, so that the C++ side can look for that directory after
  // the session.
  write_bootstrap(R"PY(
main = sys.modules["__main__"]
assert main.__name__.startswith("_orvale_game_"), main.__name__
assert main.__ov_configuration_flags__ == 48 and main.android is True
assert main.__ov_restart_session__ is None
assert sys.modules["renpy.bootstrap"].__main__ is main and renpy.__main__ is main
import os
assert main.path_to_gamedir(None, None) == main.__ov_game_root__ + "/game"
assert main.path_to_logdir(None) == main.__ov_log_root__
assert main.path_to_saves(None, "a/b c") == main.__ov_save_root__ + "/_aux/a_b_c"
assert main.path_to_saves(None, "") == main.__ov_save_root__ + "/_aux/auxiliary"
launch = [p for p in main.predefined_searchpath(None) if "ov-launch-" in p]
assert len(launch) == 1, main.predefined_searchpath(None)
settings = open(os.path.join(launch[0], "ov_launch_settings.rpy")).read()
assert settings == ("init 1499 python hide:\n    import renpy\n    renpy.config.developer = True\n"
                    "    renpy.config.console = True\n"), settings
open(os.path.join(sys.argv[1], "launch-dir"), "w").write(launch[0])
)PY");
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  ASSERT_EQ(run(), OV_RENPY_STATUS_OK) << python_host_error(host);
  // The order matters as much as the entries, since Python takes the first match: engine library,
  // standard library, the Ren'Py root and its archive, and the game's own directories last.
  const std::string expected_path = "['" + engine_library + "', '" + stdlib_dir + "', '" + renpy + "', '" + renpy +
                                    "/renpy.zip', '" + game + "/lib/python2.7', '" + game + "', '" + game + "/game']";
  // The first recorded call is the prepare. Its tuple holds the name at 0, the search path at 1,
  // the arguments at 2, ten single values from 3 to 12, the roots at 13 and the remainder from 14.
  EXPECT_EQ(control_value("_OV_LIFECYCLE_CALLS[0][1]"), expected_path);
  EXPECT_EQ(control_value("_OV_LIFECYCLE_CALLS[0][2]"),
            "['OrvaleRenPyCP27', '" + game + "', 'run', '--savedir', '" + saves + "']");
  EXPECT_EQ(control_value("_OV_LIFECYCLE_CALLS[0][3:13]"),
            "('" + game + "', '" + stdlib_dir + "', '" + cache + "', '" + logs + "', '" + temporary + "', '" + container +
                "', '" + saves + "', 1, 'en-US', 'large pc')");
  // Eleven roots by position. The Ren'Py root and the substrate root each appear twice because
  // they fill two places, so the list must not be stripped of duplicates.
  EXPECT_EQ(control_value("_OV_LIFECYCLE_CALLS[0][13]"),
            "['" + renpy + "', '" + substrate_root + "', '" + substrate_root + "', '" + stdlib_dir + "', '" + renpy +
                "', '" + engine_library + "', '" + game + "', '" + saves + "', '" + cache + "', '" + logs + "', '" +
                temporary + "']");
  EXPECT_EQ(control_value("_OV_LIFECYCLE_CALLS[0][14:]"),
            "(['" + saves + "', '" + cache + "', '" + logs + "', '" + temporary + "'], True)");
  // Arming comes after the prepare and receives the engine's identity, with 48 being the fixture's
  // 16 | 32.
  EXPECT_EQ(control_value("_OV_LIFECYCLE_CALLS[1]"),
            "('arm_session', '" + renpy + "', '" + substrate_root +
                "', '7.8.7.25031702', 'renpy-7.8.7.25031702-cp27-android', 48)");
  // Read through the C library, so the variable is in the process environment where native code
  // can find it.
  EXPECT_STREQ(getenv("RENPY_PLATFORM"), "android-x86_64");
  std::string launch_dir;
  std::ifstream(fs::path(game) / "launch-dir") >> launch_dir;
  // Guards the next check: a path that was not read would be empty, and an empty path does not
  // exist either.
  EXPECT_FALSE(launch_dir.empty());
  EXPECT_FALSE(fs::exists(launch_dir));
}

// Walking the directory opens a descriptor of its own, which is counted as well. It adds the same
// to each call, so comparing two results stays exact.
size_t open_descriptors() {
  size_t count = 0;
  for (const auto &entry : fs::directory_iterator("/proc/self/fd")) count += entry.path().empty() ? 0 : 1;
  return count;
}

TEST_F(Python27Session, AFailedPrepareLeavesTheHostUsable) {
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // The stored exception is raised by the prepare, before the engine's bootstrap is reached.
  ASSERT_EQ(in_control_module("_OV_LIFECYCLE_FAULTS['prepare'] = IOError('no paths')\n"), "");
  // Taken after the create, so descriptors the host keeps open between sessions belong to both
  // counts.
  const size_t descriptors = open_descriptors();
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(open_descriptors(), descriptors) << "the artifact baseline's log root is closed";
  EXPECT_EQ(result.primary_stage, 1u);
  EXPECT_EQ(result.completed, 1u);
  // A search from the end limited to position 0 matches only at the start, which makes this a
  // prefix test.
  EXPECT_EQ(std::string(python_host_error(host)).rfind("stage=python.prepare\nexception.type=<type "
                                                      "'exceptions.IOError'>\nexception.value=no paths",
                                                      0),
            0u)
      << python_host_error(host);
  EXPECT_EQ(host->state, 0);
  // Faults stay in the control module across runs, so this one has to go before the same host can
  // succeed.
  ASSERT_EQ(in_control_module("del _OV_LIFECYCLE_FAULTS['prepare']\n"), "");
  EXPECT_EQ(run(), OV_RENPY_STATUS_OK) << python_host_error(host);
}

TEST_F(Python27Session, ACleanupThatDoesNotAnswerAnEmptyTuplePoisons) {
  // The bootstrap fails as well, so that the report has to keep two failures apart: this one stays
  // primary and the cleanup's becomes secondary.
  write_bootstrap("raise ValueError('first')");
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  ASSERT_EQ(in_control_module("_OV_LIFECYCLE_FAULTS['cleanup'] = None\n"
                              "cleanup_body = cleanup\n"
                              "def cleanup():\n    cleanup_body()\n    return None\n"),
            "");
  // The host bound the original; the fault makes it answer something else.
  ASSERT_EQ(in_control_module("_OV_LIFECYCLE_FAULTS['cleanup'] = ('live Python threads: game-audio',)\n"), "");
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(result.primary_stage, 3u);
  EXPECT_EQ(result.secondary_stage, 5u);
  // The engine's error alone would leave 1 here; the cleanup that reports live threads makes it 0.
  EXPECT_EQ(result.completed, 0u);
  EXPECT_NE(std::string(python_host_error(host))
                .find("\nsecondary.stage=python.cleanup_invariant\nsecondary.detail=('live Python threads: game-audio',)"),
            std::string::npos)
      << python_host_error(host);
  // State 2 marks the host as poisoned. It refuses to run but can still be released, and after
  // that the process refuses a new host.
  EXPECT_EQ(host->state, 2);
  EXPECT_EQ(run(), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
  host = nullptr;
  EXPECT_EQ(create(), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_STREQ(python_host_error(nullptr), "Python 2 runtime is already claimed or poisoned");
}

TEST_F(Python27Session, ACleanupAnsweringNoneIsTheOnlyFailure) {
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // Zero is false in Python but is not an empty tuple, so the host cannot be testing for truth
  // alone. With a successful bootstrap, the cleanup's failure becomes the primary one.
  ASSERT_EQ(in_control_module("_OV_LIFECYCLE_FAULTS['cleanup'] = 0\n"), "");
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(result.primary_stage, 5u);
  EXPECT_STREQ(python_host_error(host), "stage=python.cleanup_invariant\n0");
}

// The engine asks for restarts as the case scripts; the state it hands on counts the attempts.
const char kRestartingBootstrap[] = R"PY(
main = sys.modules["__main__"]
state = main.__ov_restart_session__ or {"attempts": 0}
plan = open(sys.argv[1] + "/plan").read().split()
attempt = state["attempts"]
open(sys.argv[1] + "/modules", "a").write(main.__name__ + "\n")
if attempt < len(plan):
    frame = plan[attempt]
    payload = dict(state, attempts=attempt + 1)
    control = main.__ov_control__
    raise control._HostUtterRestart(payload, {"T": True, "F": False, "1": 1}[frame])
if "restore" in plan[-1:]:
    pass
raise SystemExit(0)
)PY";

// The default-built iterator marks the end of the stream. A file that cannot be opened gives an
// empty text, not an error.
std::string read_all(const fs::path &path) {
  std::ifstream stream(path);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

TEST_F(Python27Session, EightFramelessRestartsRunAndTheNinthIsRefused) {
  write_bootstrap(kRestartingBootstrap);
  // The letters are read one per attempt: F asks for a restart without a frame, T for one after a
  // frame. Attempts 0 to 8 use up the nine letters, and the restart asked for by the last is
  // refused.
  write_file(fs::path(game) / "plan", "F F F F F F F F F");
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_STREQ(python_host_error(host), "Python 2 repeated same-game startup restart without a frame");
  EXPECT_EQ(result.primary_stage, 3u);
  // Too many restarts fail this session only; the host is idle again, not poisoned.
  EXPECT_EQ(host->state, 0);
  std::string modules = read_all(fs::path(game) / "modules");
  // The bootstrap adds one line at each start: the first start and eight restarts make nine.
  EXPECT_EQ(std::count(modules.begin(), modules.end(), '\n'), 9);
  // The state is handed on only for restarts that take place, so the refused ninth request, with
  // attempts at 9, is absent.
  EXPECT_EQ(control_value("[c[1] for c in _OV_LIFECYCLE_CALLS if c[0] == 'restore_same_game_restart']"),
            "[{'attempts': 1}, {'attempts': 2}, {'attempts': 3}, {'attempts': 4}, {'attempts': 5}, "
            "{'attempts': 6}, {'attempts': 7}, {'attempts': 8}]");
}

TEST_F(Python27Session, AFrameBetweenRestartsResetsTheCountAndModulesAreNeverReused) {
  write_bootstrap(kRestartingBootstrap);
  // Eight frameless restarts reach the limit, the T sets the count back, and eight more fit again.
  // The 17 letters give 18 bootstraps, the last of which exits with 0.
  write_file(fs::path(game) / "plan", "F F F F F F F F T F F F F F F F F");
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_EQ(run(), OV_RENPY_STATUS_OK) << python_host_error(host);
  EXPECT_EQ(result.system_exit_caught, 1u);
  EXPECT_EQ(result.completed, 1u);
  ASSERT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
  // The second session restarts once and so adds two bootstraps, for 20 in all.
  write_file(fs::path(game) / "plan", "T");
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_EQ(run(), OV_RENPY_STATUS_OK) << python_host_error(host);
  std::string expected;
  // Both sessions append to the same file. The numbers run on from 18 to 19 across the new host,
  // so the counter belongs to the process and not to a session.
  for (int n = 1; n <= 20; ++n) expected += "_orvale_game_" + std::to_string(n) + "\n";
  EXPECT_EQ(read_all(fs::path(game) / "modules"), expected);
  EXPECT_EQ(python("import sys\nassert '_orvale_game_20' in sys.modules and '_orvale_game_1' in sys.modules\n"), "");
}

TEST_F(Python27Session, ADeclinedRestartIsACleanEnd) {
  write_bootstrap(kRestartingBootstrap);
  write_file(fs::path(game) / "plan", "T");
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  ASSERT_EQ(in_control_module("_OV_RESTART_CONTINUE[0] = False\n"), "");
  EXPECT_EQ(run(), OV_RENPY_STATUS_OK) << python_host_error(host);
  EXPECT_EQ(result.exit_code, 0);
  // The bootstrap raised a restart request, not a SystemExit; a declined one is nevertheless
  // reported like an exit with 0.
  EXPECT_EQ(result.system_exit_caught, 1u);
  EXPECT_EQ(result.primary_stage, 0u);
  EXPECT_EQ(read_all(fs::path(game) / "modules"), "_orvale_game_1\n");
}

TEST_F(Python27Session, ARaisingRestartDecisionFailsTheSessionOnly) {
  write_bootstrap(kRestartingBootstrap);
  write_file(fs::path(game) / "plan", "T");
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // The error comes from the question whether to restart, after the engine has already ended, and
  // is reported under the restart's own stage name.
  ASSERT_EQ(in_control_module("_OV_LIFECYCLE_FAULTS['same_game_restart_should_continue'] = KeyError('x')\n"), "");
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(result.primary_stage, 3u);
  EXPECT_EQ(std::string(python_host_error(host)).rfind("stage=python.same_game_restart\n", 0), 0u);
  EXPECT_EQ(host->state, 0);
  ASSERT_EQ(in_control_module("del _OV_LIFECYCLE_FAULTS['same_game_restart_should_continue']\n"), "");
  // The plan still asks for a restart, so this run passes through the same decision, now without
  // the fault.
  EXPECT_EQ(run(), OV_RENPY_STATUS_OK) << python_host_error(host);
}

TEST_F(Python27Session, AMalformedRestartPayloadFails) {
  write_bootstrap(kRestartingBootstrap);
  // This letter sends the integer 1 where a bool belongs. It equals True in Python, so only a
  // check of the type can refuse it.
  write_file(fs::path(game) / "plan", "1");
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(result.primary_stage, 3u);
  EXPECT_EQ(std::string(python_host_error(host))
                .rfind("stage=python.same_game_restart\nexception.type=<type 'exceptions.RuntimeError'>\n"
                       "exception.value=Python 2 same-game restart payload is invalid",
                       0),
            0u)
      << python_host_error(host);
  // The payload is checked before the control module is asked, so a malformed one does not reach
  // the decision.
  EXPECT_EQ(control_value("[c[0] for c in _OV_LIFECYCLE_CALLS].count('same_game_restart_should_continue')"), "0");
}

TEST_F(Python27Session, TheHostPutsBackWhatAGameChangedInTheProcess) {
  // Changes state that outlives the game's own module: working directory, umask, temporary
  // directory, collector thresholds, recursion limit, a signal handler and a function of the
  // standard library.
  write_bootstrap(R"PY(
import os, signal, gc, tempfile
os.chdir(sys.argv[1])
os.umask(0o077)
tempfile.tempdir = sys.argv[1]
gc.set_threshold(5, 5, 5)
sys.setrecursionlimit(321)
signal.signal(signal.SIGUSR1, lambda *a: None)
os.path.expandvars = None
)PY");
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // Taken after the create and before the run. The values are kept on sys because the namespace of
  // this code is dropped when it ends. The umask can only be read by setting one, so the old value
  // is put back at once.
  ASSERT_EQ(python("import os, signal, gc, sys\n"
                   "sys.ov_base = (os.getcwd(), os.umask(0o022), gc.get_threshold(), sys.getrecursionlimit(),"
                   " signal.getsignal(signal.SIGUSR1))\nos.umask(sys.ov_base[1])\n"),
            "");
  ASSERT_EQ(run(), OV_RENPY_STATUS_OK) << python_host_error(host);
  EXPECT_EQ(python("import os, signal, gc, sys, tempfile\n"
                   "assert callable(os.path.expandvars)\n"
                   "now = (os.getcwd(), os.umask(0o022), gc.get_threshold(), sys.getrecursionlimit(),"
                   " signal.getsignal(signal.SIGUSR1))\n"
                   "assert now == sys.ov_base, (now, sys.ov_base)\nassert tempfile.tempdir is None\n"),
            "");
}

}  // namespace

// What a run hands the engine (environment, search path, arguments, session globals, launch
// settings) and that the process environment is exactly as before once it ends.
#include <gtest/gtest.h>

#include <ostream>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ov_renpy/runtime_codes.h"
#include "python_host_state.h"
#include "session_fixture.h"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace fs = std::filesystem;

namespace {

#define OV_PASTE_(a, b) a##_##b
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define ENVIRONMENT_SUITE OV_PASTE(PythonSessionEnvironment, OV_TEST_ABI_TAG)
#define LAUNCH_SUITE OV_PASTE(PythonSessionLaunchSettings, OV_TEST_ABI_TAG)

// Copies the C environment as it is now, so later changes cannot alter a snapshot. Sorting makes
// two snapshots equal when they hold the same entries in a different order.
std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  for (char **entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Quotes a path as a Python literal without escaping, so the text must contain no quote or
// backslash.
std::string py(const std::string &text) { return "'" + text + "'"; }

// Python source for a tuple of the names to record during the run. The expected dict in the test
// below needs exactly these keys, with None for a variable that is not set.
const char kSessionVariables[] =
    "('RENPY_PLATFORM', 'RENPY_VARIANT', 'RENPY_NO_REDIRECT_STDIO', 'RENPY_LOG_BASE', 'RENPY_SCREENSHOT_PATTERN',"
    " 'TMPDIR', 'TMP', 'TEMP', 'HOME', 'USERPROFILE', 'HOMEPATH', 'HOMEDRIVE', 'APPDATA', 'LOCALAPPDATA',"
    " 'SSL_CERT_FILE', 'OV_TEST_KEPT', 'OV_TEST_GAME_ADDED')";

class ENVIRONMENT_SUITE : public ov_test::SessionFixture {
 protected:
  // Gives the restore three cases to handle: OV_TEST_KEPT is a variable the session leaves alone,
  // HOME is one it replaces, and TMPDIR is one it adds and must remove again.
  void SetUp() override {
    SessionFixture::SetUp();
    setenv("OV_TEST_KEPT", "kept", 1);
    setenv("HOME", "/original-home", 1);
    unsetenv("TMPDIR");
  }
};

TEST_F(ENVIRONMENT_SUITE, TheSessionSeesItsVariablesAndTheProcessGetsItsOwnBack) {
  const std::vector<std::string> before = environment_entries();
  start();
  // The game adds one variable and drops another. The recorded values still show OV_TEST_KEPT as
  // 'kept' and the added name as None, so these edits follow the recording and test only the
  // restore.
  knobs(std::string("_TEST_WATCHED = ") + kSessionVariables +
        "\n_TEST_GAME_ENVIRONMENT.update(OV_TEST_GAME_ADDED='1', OV_TEST_KEPT=None)\n");
  // os.environ is Python's own copy and can differ from what C code sees. This builtin lets the
  // run record both views.
  expose_c_getenv();
  ASSERT_EQ(run(), OV_RENPY_STATUS_OK) << error();

  // The paths of this test become Python constants in front of the fixed script, which can then
  // compare them by name.
  const std::string expected = "LOGS = " + py(logs) + "\nTEMP = " + py(temporary) + "\nHOME = " + py(container) +
                               "\nSTDLIB = " + py(stdlib_dir) + R"PY(
run = _TEST_RUNS[0]
expected = dict(RENPY_PLATFORM='android-x86_64', RENPY_VARIANT='large pc', RENPY_NO_REDIRECT_STDIO='1',
                RENPY_LOG_BASE=LOGS, RENPY_SCREENSHOT_PATTERN=LOGS + '/screenshots/screenshot%04d.png',
                TMPDIR=TEMP, TMP=TEMP, TEMP=TEMP, HOME=HOME, USERPROFILE=HOME, HOMEPATH=HOME, HOMEDRIVE='',
                APPDATA=HOME, LOCALAPPDATA=HOME, SSL_CERT_FILE=STDLIB + '/certifi/cacert.pem',
                OV_TEST_KEPT='kept', OV_TEST_GAME_ADDED=None)
assert run['os_environ'] == expected, run['os_environ']
assert run['c_environ'] == expected, run['c_environ']
)PY";
  knobs(expected);
  // Compares the C environment directly; the Python code after it checks that os.environ agrees.
  EXPECT_EQ(environment_entries(), before);
  // Registered again because the fixture promises the builtin only for the next run.
  expose_c_getenv();
  // The equal count rules out extra or lost names in os.environ, and the comparison of each entry
  // with getenv rules out stale values.
  knobs("import os\nassert len(os.environ) == " + std::to_string(before.size()) +
        "\nassert all(_ov_test_c_getenv(k) == v for k, v in os.environ.items())\n"
        "assert os.environ['HOME'] == '/original-home' and 'TMPDIR' not in os.environ\n");
  EXPECT_FALSE(python_host_process()->environment_snapshot_active);
}

// Emptying os.environ and refilling it would unset every variable for a moment, while threads
// outside Python may be reading them.
TEST_F(ENVIRONMENT_SUITE, SynchronizingOsEnvironUnsetsOnlyWhatWentAway) {
  start();
  // Deleting from os.environ calls the unsetenv found in the os module's globals, so replacing it
  // there records each such removal. The name arrives as encoded bytes, hence fsdecode.
  knobs(R"PY(
import os
_test_unset = []
_test_real_unsetenv = os.unsetenv
def _test_recording_unsetenv(name):
    _test_unset.append(os.fsdecode(name))
    _test_real_unsetenv(name)
os.unsetenv = _test_recording_unsetenv
_TEST_GAME_ENVIRONMENT.update(OV_TEST_GAME_ADDED='1')
)PY");
  ASSERT_EQ(run(), OV_RENPY_STATUS_OK) << error();
  // The real function goes back first so that nothing later is recorded. HOME and OV_TEST_KEPT are
  // missing from the permitted names because both had a value before the run and must be
  // overwritten, never unset.
  knobs("os.unsetenv = _test_real_unsetenv\n"
        "assert set(_test_unset) <= {'TMPDIR', 'TMP', 'TEMP', 'USERPROFILE', 'HOMEPATH', 'HOMEDRIVE', 'APPDATA',\n"
        "    'LOCALAPPDATA', 'RENPY_PLATFORM', 'RENPY_VARIANT', 'RENPY_NO_REDIRECT_STDIO', 'RENPY_LOG_BASE',\n"
        "    'RENPY_SCREENSHOT_PATTERN', 'SSL_CERT_FILE', 'OV_TEST_GAME_ADDED'}, _test_unset\n"
        "assert 'OV_TEST_GAME_ADDED' in _test_unset, _test_unset\n");
}

TEST_F(ENVIRONMENT_SUITE, PrepareGetsTheSearchPathAndArgumentsAndTheModuleItsGlobals) {
  // Both directories exist before the run, and the expected search path lists them after the
  // Ren'Py root and before the game root.
  make_dir("game/lib/python" OV_TEST_PYTHON_LINE);
  make_dir("game/game/python-packages");
  start();
  ASSERT_EQ(run(), OV_RENPY_STATUS_OK) << error();
  // The order of the path list matters, since Python imports from the first match. The flags
  // appear twice in different types: as the text '17' in the module's globals and as the integer
  // 17 in the launch arguments.
  const std::string check = "GAME = " + py(game) + "\nSAVES = " + py(saves) + "\nLIB = " + py(engine_library) +
                            "\nSTDLIB = " + py(stdlib_dir) + "\nEXTRA = " + py(extra_path) + "\nRENPY = " +
                            py(renpy) + "\nCACHE = " + py(cache) + "\nLOGS = " + py(logs) + "\nTEMP = " +
                            py(temporary) + "\nCONTAINER = " + py(container) + "\nLINE = '" OV_TEST_PYTHON_LINE "'" +
                            R"PY(
paths, argv, cache, logs, idiom, locale, paths_type, argv_type = _TEST_PREPARE_CALLS[0]
assert paths == [LIB, STDLIB, EXTRA, RENPY, GAME + '/lib/python' + LINE, GAME + '/game/python-packages', GAME,
                 GAME + '/game'], paths
assert argv == ['OrvaleRenPy', GAME, 'run', '--savedir', SAVES], argv
assert (cache, logs, idiom, locale) == (CACHE, LOGS, 1, 'en-US')
assert paths_type is list and argv_type is list
run = _TEST_RUNS[0]
assert run['module'] == '_ov_renpy_session_1'
names = [name for name, value in run['globals']]
assert names == ['__ov_configuration_flags__', '__ov_game_root__', '__ov_save_root__',
                 '__ov_writable_container_root__', '__ov_cache_root__', '__ov_log_root__', '__ov_temporary_root__',
                 '__ov_renpy_root__', '__ov_expected_paths__'], names
values = dict(run['globals'])
assert values['__ov_configuration_flags__'] == '17'
assert (values['__ov_game_root__'], values['__ov_save_root__'], values['__ov_writable_container_root__'],
        values['__ov_cache_root__'], values['__ov_log_root__'], values['__ov_temporary_root__'],
        values['__ov_renpy_root__']) == (GAME, SAVES, CONTAINER, CACHE, LOGS, TEMP, RENPY)
assert values['__ov_expected_paths__'] == paths
assert run['arguments'] == (LOGS, 17, '8.3.7'), run['arguments']
)PY";
  knobs(check);
  // No common directory exists anywhere: the engine is still told a path, never None.
  EXPECT_NE(read_file(logs + "/log.txt").find(" common=" + renpy + "/renpy/common "), std::string::npos)
      << read_file(logs + "/log.txt");
}

TEST_F(ENVIRONMENT_SUITE, AMissingCertificateStoreFailsPreparationBeforeAnythingIsSet) {
  start();
  fs::path bare = make_dir("bare-stdlib");
  // A reference to the slot itself, so the assignment below changes the process-wide layout and
  // not a local copy. The entry is heap memory that is released with free, so its replacement
  // comes from strdup.
  char *&stdlib_entry = python_host_process()->layout[LAYOUT_STDLIB_DIR];
  free(stdlib_entry);
  stdlib_entry = strdup(bare.c_str());
  // Taken after the host exists, so the comparison covers the run alone.
  const std::vector<std::string> before = environment_entries();
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(result.primary_stage, 1u);
  EXPECT_EQ(error().rfind("bundled TLS certificate store is unavailable", 0), 0u) << error();
  EXPECT_EQ(environment_entries(), before);
  EXPECT_EQ(host->state, PYTHON_HOST_FAILED);
  EXPECT_TRUE(poisoned());
  EXPECT_EQ(std::string(python_host_error(nullptr)).rfind("session preparation failed: bundled TLS certificate", 0), 0u);
  EXPECT_FALSE(python_host_process()->environment_snapshot_active);
  // The empty list shows that the run failed before it called the Python prepare function.
  EXPECT_EQ(control_value("_TEST_PREPARE_CALLS"), "[]");
}

TEST_F(ENVIRONMENT_SUITE, AFailingPrepareRestoresTheEnvironmentAndPoisons) {
  const std::vector<std::string> before = environment_entries();
  start();
  // Unlike the missing certificate store, this failure comes from prepare itself, by which time
  // the session's variables may already be set and have to be undone.
  knobs("_TEST_PREPARE_ERROR = 'no path'\n");
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  // Stage 1 with completed at 0: a failure in preparation skips cleanup, which is why the process
  // is poisoned.
  EXPECT_EQ(result.primary_stage, 1u);
  EXPECT_EQ(result.completed, 0u);
  EXPECT_EQ(error().rfind("RuntimeError: no path at ", 0), 0u) << error();
  EXPECT_EQ(environment_entries(), before);
  EXPECT_TRUE(poisoned());
  EXPECT_EQ(std::string(python_host_error(nullptr)).rfind("session preparation failed: RuntimeError: no path", 0), 0u);
  EXPECT_EQ(control_value("_OV_LIFECYCLE_CALLS"), "[]") << "neither begin_real_session nor cleanup ran";
  ASSERT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
  host = nullptr;
  EXPECT_EQ(create(), OV_RENPY_STATUS_WRONG_STATE);
}

// A set of configuration flags and the line the engine is expected to log for it.
struct LaunchRow {
  const char *name;
  uint32_t flags;
  const char *config_line;
};

// Printed by its name in test listings.
void PrintTo(const LaunchRow &row, std::ostream *out) { *out << row.name; }

// Bit 16 turns on developer and bit 32 console, so 48 (16 + 32) turns on both.
const LaunchRow kLaunchRows[] = {
    {"None", 0, "config: developer=False console=False"},
    {"Developer", 16, "config: developer=True console=False"},
    {"Console", 32, "config: developer=False console=True"},
    {"Both", 48, "config: developer=True console=True"},
};

class LAUNCH_SUITE : public ov_test::SessionFixture, public ::testing::WithParamInterface<LaunchRow> {};

TEST_P(LAUNCH_SUITE, TheSettingsFileExistsOnlyWhileTheEngineRuns) {
  const LaunchRow &row = GetParam();
  // Must be set before start(), which creates the host from these parameters.
  params.configuration_flags = row.flags;
  start();
  ASSERT_EQ(run(), OV_RENPY_STATUS_OK) << error();
  const std::string log = read_file(logs + "/log.txt");
  EXPECT_NE(log.find(row.config_line), std::string::npos) << log;
  // The log names a directory under the temporary root only if the engine was given one. With no
  // flags there is nothing to set, so the name must be absent.
  bool searched = log.find(temporary + "/ov-launch-") != std::string::npos;
  EXPECT_EQ(searched, row.flags != 0) << log;
  // By now the run has ended, so no entry starting with "ov-launch-" may remain.
  for (const auto &entry : fs::directory_iterator(temporary))
    EXPECT_NE(entry.path().filename().string().rfind("ov-launch-", 0), 0u) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Flags, LAUNCH_SUITE, ::testing::ValuesIn(kLaunchRows),
                         [](const ::testing::TestParamInfo<LaunchRow> &info) { return std::string(info.param.name); });

}  // namespace

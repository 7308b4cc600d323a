// The CPython host's first start, reuse, engine rebind and poisoning, each case in its own process
// (the interpreter and the host state are process-wide).
#include <Python.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "bootstrap_texts.h"
#include "compiled_texts_check.h"
#include "host_fixture.h"
#include "launch_script_text.h"
#include "python_script.h"
#include "ov_renpy/runtime_codes.h"
#include "python_host_state.h"

namespace fs = std::filesystem;

namespace {

// Two levels are needed because operands of ## are not macro-expanded: OV_PASTE expands
// OV_TEST_ABI_TAG first, and OV_PASTE_ then joins the value. With a tag of X the suite is named
// PythonHost_X, so the results of differently tagged builds stay apart.
#define OV_PASTE_(a, b) a##_##b
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define HOST_SUITE OV_PASTE(PythonHost, OV_TEST_ABI_TAG)
#define POISON_SUITE OV_PASTE(PythonHostPoisoning, OV_TEST_ABI_TAG)
#define ADAPTER_SUITE OV_PASTE(PythonHostAdapters, OV_TEST_ABI_TAG)

using HOST_SUITE = ov_test::HostFixture;

TEST_F(HOST_SUITE, NothingIsReportedBeforeTheFirstStart) {
  EXPECT_STREQ(python_host_error(nullptr), "Ren'Py Python host is null");
  EXPECT_EQ(post_pending_call([](void *) { return 0; }, nullptr), -1);
  EXPECT_EQ(release_python_host(nullptr), OV_RENPY_STATUS_INVALID);
  // The out pointer starts as a non-null value that is never dereferenced, so finding null
  // afterwards proves that a refused create clears it.
  OVRenPyPythonHost *out = reinterpret_cast<OVRenPyPythonHost *>(this);
  EXPECT_EQ(create_python_host(nullptr, &host_params, &out), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(out, nullptr);
  // An empty release text is refused while the parameters are checked, before the interpreter is
  // started, as the last expectation confirms.
  host_params.engine_release = "";
  EXPECT_EQ(create(), OV_RENPY_STATUS_INVALID);
  EXPECT_FALSE(Py_IsInitialized());
}

TEST_F(HOST_SUITE, FirstStartBuildsTheControlModuleAndTheSessionHost) {
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->state, 0u);
  EXPECT_EQ(host->game_root, game);
  EXPECT_EQ(host->save_root, saves);
  EXPECT_STREQ(host->variant, "large pc");
  // SetUp passes 4 | 16 | 1, which is 21, and the session host holds 17.
  EXPECT_EQ(host->configuration_flags, 16u | 1u);
  EXPECT_STREQ(python_host_error(host), "");
  // The script runs in the control module's own namespace, so prepare, cleanup and the importer
  // are found as plain globals. The two assignments in front carry the case's paths into the
  // Python text.
  const std::string check = "STDLIB = '" + stdlib_dir + "'\nRENPY = '" + renpy + "'\n" + R"PY(
import sys, math, tempfile
assert sys.flags.isolated and sys.flags.no_site
assert sys.path == [STDLIB, STDLIB + "/lib-dynload", RENPY], sys.path
assert sys.meta_path[0] is _SelectedNativeSubmoduleImporter
assert callable(prepare) and callable(cleanup) and issubclass(_HostFreshRelaunch, BaseException)
assert isinstance(_OV_OPTIONAL_SOURCE, str) and "_OVP_PUBLISHER" in _OV_OPTIONAL_SOURCE
assert "_ov_install_android_compat" in _OV_ANDROID_COMPAT_SOURCE
assert _OV_LIFECYCLE_CALLS == []
)PY";
  EXPECT_EQ(in_control_module(check), "");
  // The same call returned -1 before the first start. Here 0 says only that the call was queued,
  // not that it has run.
  EXPECT_EQ(post_pending_call([](void *) { return 0; }, nullptr), 0);

  // The first host has not been released, so a second create is refused even on the same thread,
  // and the message quotes the state of the host that holds the claim.
  OVRenPyPythonHost *second = nullptr;
  EXPECT_EQ(create_python_host(&params, &host_params, &second), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_STREQ(python_host_error(nullptr), "the previous CPython session host is still claimed (state=0)");
  // The state is set by hand to reach both branches of release without launching a game: a running
  // host is refused and stays claimed, a failed one can be released.
  host->state = PYTHON_HOST_RUNNING;
  EXPECT_EQ(release_python_host(host), OV_RENPY_STATUS_WRONG_STATE);
  host->state = PYTHON_HOST_FAILED;
  EXPECT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
}

// The build compiled the host's own texts with this interpreter: the first start runs that code,
// which is what the sources compile to, and compiles only the application's adapters.
TEST_F(HOST_SUITE, TheFirstStartRunsTheBuildsCodeOfTheHostsTexts) {
  // The host is left claimed at the end of the case, which does no harm because each case has its
  // own process.
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_TRUE(python_host_compiled_by_build(ov_bootstrap_script));
  EXPECT_FALSE(python_host_compiled_by_build(python_host_process()->control_source));
  ov_test::ExpectBuiltTextsMatchTheirSources(
      {{ov_bootstrap_script, "<ov-renpy bootstrap>"}, {ov_launch_script, "<ov-renpy launch>"}});
  ov_test::ExpectUnusableTablesFallBack({ov_launch_script, "<ov-renpy launch>"});
}

TEST_F(HOST_SUITE, ASecondSessionOnTheSameEngineReusesTheControlModule) {
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // This is a borrowed reference used only for its address: the same pointer after the second
  // create means the module was kept and not rebuilt.
  PyObject *first = PyDict_GetItemString(PyImport_GetModuleDict(), "_ov_renpy_host");
  host_params.variant = "small phone";
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_STREQ(host->variant, "small phone");
  EXPECT_EQ(PyDict_GetItemString(PyImport_GetModuleDict(), "_ov_renpy_host"), first);
  // The module set id did not change, so neither a suspend nor a resume may have been recorded.
  EXPECT_EQ(in_control_module("assert _OV_LIFECYCLE_CALLS == [], _OV_LIFECYCLE_CALLS\n"), "");
}

// pthread_t values come back once a thread has ended (a later SDL_main thread usually gets the
// first one's), but ownership of the interpreter passes only when the owner has ended: then the
// next thread takes the interpreter over and runs Python, its pending calls included.
TEST_F(HOST_SUITE, AnEndedOwnerThreadHandsTheInterpreterToTheNextThreadOnly) {
  int first = -1;
  // Joining at once makes sure the first owner has ended before another thread asks for the
  // interpreter.
  std::thread([&] { first = create_and_release(); }).join();
  ASSERT_EQ(first, OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  for (int generation = 0; generation < 3; ++generation) {
    std::string ran;
    int next = -1;
    std::thread([&] {
      next = create_and_release();
      ran = in_control_module("import threading\nassert threading.get_ident() > 0\n");
      // The counter lives on this thread's stack, so the pending call has to run before the lambda
      // returns; the script below gives the interpreter bytecodes between which to run it.
      std::atomic<int> calls{0};
      post_pending_call(
          [](void *count) {
            ++*static_cast<std::atomic<int> *>(count);
            return 0;
          },
          &calls);
      // A script error sets the counter to -100, so the check for exactly one call fails for a
      // broken script as well as for a call that was lost or ran twice.
      if (ov_test::run_python(PyModule_GetDict(PyImport_AddModule("__main__")), "x = sum(range(1000))\n") != "")
        calls = -100;
      if (calls.load() != 1) ran += "the pending call did not run on the new owner";
    }).join();
    ASSERT_EQ(next, OV_RENPY_STATUS_OK) << generation << ": " << python_host_error(nullptr);
    EXPECT_EQ(ran, "") << generation;
  }
}

// The pending call that drains the host's queue, posted from a Java thread, runs while the owner
// executes bytecode without ever stopping for anything else: the loop below ends only through it.
// A game's own signal handler is not run by it.
TEST_F(HOST_SUITE, APendingCallFromAnotherThreadRunsBetweenTheOwnersBytecodes) {
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // The flag is static because both lambdas that use it are converted to plain C function pointers
  // and so cannot capture anything.
  static std::atomic<bool> ran{false};
  static PyMethodDef pending = {"PENDING", [](PyObject *, PyObject *) { return PyBool_FromLong(ran.load()); },
                                METH_NOARGS, nullptr};
  std::thread poster([] {
    // The pause gives the owner time to enter its loop, so that the call normally arrives while
    // bytecode is already running.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(post_pending_call(
                  [](void *) {
                    ran.store(true);
                    return 0;
                  },
                  nullptr),
              0);
  });
  PyObject *globals = PyDict_New();
  PyObject *probe = PyCFunction_New(&pending, nullptr);
  // The dictionary starts empty, so the script is given the interpreter's built-ins explicitly,
  // along with the PENDING probe.
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  PyDict_SetItemString(globals, "PENDING", probe);
  // The dictionary took its own reference to the probe, so the one from PyCFunction_New is dropped
  // here.
  Py_DECREF(probe);
  // The loop body neither sleeps nor blocks, so nothing but the pending call can make PENDING()
  // true. The 30 second deadline turns a call that never runs into a failed assertion where the
  // case would otherwise hang, and the empty handled list shows that the SIGUSR1 handler stayed
  // untouched.
  const std::string error = ov_test::run_python(globals, R"PY(
import signal, time
handled = []
signal.signal(signal.SIGUSR1, lambda number, frame: handled.append(number))
deadline = time.monotonic() + 30
spins = 0
while time.monotonic() < deadline and not PENDING():
    spins += 1
assert PENDING(), "the pending call never ran"
assert handled == [], handled
)PY");
  // The thread is joined before the result is judged, since destroying a std::thread that is still
  // joinable terminates the process.
  poster.join();
  Py_DECREF(globals);
  EXPECT_EQ(error, "");
}

TEST_F(HOST_SUITE, WhileTheOwnerThreadRunsEveryOtherThreadIsRefused) {
  // The session is released but its thread is still alive, waiting in join below. The refusal
  // therefore comes from thread ownership and not from a claimed host.
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  int second = -1;
  std::thread([&] { second = create(); }).join();
  EXPECT_EQ(second, OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_STREQ(python_host_error(nullptr), "the next CPython host was requested from a different owner thread");
}

// Two engines in one process: each control module imports its engine's selected modules.
TEST_F(HOST_SUITE, ANewEngineParksTheOldGraphAndReturningResumesIt) {
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  PyObject *modules = PyImport_GetModuleDict();
  PyObject *first = PyDict_GetItemString(modules, "_ov_renpy_host");
  // The engine switch replaces the entry in sys.modules, so the case holds its own reference to
  // use the first module's namespace afterwards.
  Py_INCREF(first);
  // This import leaves a marker in the first engine's graph, which the later steps look for in the
  // parked modules and then again in sys.modules.
  ASSERT_EQ(in_control_module("import renpy.native_first\n"), "");

  host_params.module_set_id = "renpy-8.4.0";
  host_params.engine_release = "8.4.0";
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  PyObject *second = PyDict_GetItemString(modules, "_ov_renpy_host");
  EXPECT_NE(second, first);
  // The check runs in the old module's namespace because the lookup by name now finds the second
  // engine: its one recorded lifecycle call is the suspend, and the marker is parked there.
  EXPECT_EQ(PyModule_GetDict(first) != nullptr &&
                ov_test::run_python(PyModule_GetDict(first),
                                    "assert _OV_LIFECYCLE_CALLS == [('suspend_engine_graph',)], _OV_LIFECYCLE_CALLS\n"
                                    "assert 'renpy.native_first' in _OV_PARKED_ENGINE_MODULES\n")
                    .empty(),
            true);
  // The second engine starts without the first one's marker and imports a marker of its own, which
  // has to disappear again on the way back.
  EXPECT_EQ(in_control_module("import sys, renpy.native_second\n"
                              "assert 'renpy.native_first' not in sys.modules\n"),
            "");

  host_params.module_set_id = "renpy-8.3.7";
  host_params.engine_release = "8.3.7";
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // Returning to the first id has to bring back the same module object. Only the last lifecycle
  // call is compared, because the list still begins with the earlier suspend.
  EXPECT_EQ(PyDict_GetItemString(modules, "_ov_renpy_host"), first);
  EXPECT_EQ(in_control_module("import sys\n"
                              "assert _OV_LIFECYCLE_CALLS[-1] == ('resume_engine_graph',), _OV_LIFECYCLE_CALLS\n"
                              "assert 'renpy.native_first' in sys.modules and 'renpy.native_second' not in sys.modules\n"
                              "import renpy.native_third\n"),
            "");
  // Two engines have been used and one of them is current, so one cache entry is expected.
  EXPECT_EQ(PyDict_Size(python_host_process()->engine_cache), 1);
  Py_DECREF(first);
}

TEST_F(HOST_SUITE, AChangedSubstrateLayoutIsRefusedWithoutPoisoning) {
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // Each row changes one field that is fixed by the first start. The registration row returns 0
  // like a successful callback, so it is the different function pointer that has to be noticed,
  // not a failing result.
  struct Row {
    const char *name;
    void (*change)(OVRenPyPythonHostParamsV1 &);
  } rows[] = {
      {"locale", [](OVRenPyPythonHostParamsV1 &p) { p.preferred_locale = "ja-JP"; }},
      {"idiom", [](OVRenPyPythonHostParamsV1 &p) { p.device_idiom = 2; }},
      {"platform tag", [](OVRenPyPythonHostParamsV1 &p) { p.platform_tag = "android-arm64"; }},
      {"extra path", [](OVRenPyPythonHostParamsV1 &p) { p.extra_search_path = nullptr; }},
      {"registration", [](OVRenPyPythonHostParamsV1 &p) { p.register_modules = [] { return 0; }; }},
  };
  for (const Row &row : rows) {
    // Copying the whole record and putting it back keeps the rows independent, so every refusal is
    // caused by that row's field alone.
    OVRenPyPythonHostParamsV1 kept = host_params;
    row.change(host_params);
    EXPECT_EQ(create(), OV_RENPY_STATUS_WRONG_STATE) << row.name;
    EXPECT_STREQ(python_host_error(nullptr), "the next CPython host requested a different substrate layout")
        << row.name;
    host_params = kept;
  }
  // The original layout is accepted after five refusals, which shows that none of them poisoned
  // the process.
  EXPECT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
}

TEST_F(HOST_SUITE, InvalidFirstRootsStartNothingAndNameTheFault) {
  const std::string outside = make_dir("outside-logs");
  const std::string saves_in_engine = make_dir("renpy/saves");
  const std::string relative = "game";
  // A row holds the address of a field in params, so one loop can swap any root, try it and put it
  // back. The paths it uses are kept in named strings because params stores only pointers.
  struct Row {
    const char *name;
    const char **field;
    const char *value;
    const char *text;
  } rows[] = {
      {"log outside the container", &params.log_root, outside.c_str(),
       "runtime resource routing escapes its selected container"},
      {"save root inside the engine", &params.save_root, saves_in_engine.c_str(),
       "runtime resource routing escapes its selected container"},
      {"game root as /", &params.game_root, "/", "runtime path is not an eligible directory"},
      {"relative game root", &params.game_root, relative.c_str(), "runtime path must be absolute"},
      {"missing cache root", &params.cache_root, "/nonexistent/ov-cache", "runtime path is not an eligible directory"},
      {"container inside the game", &params.writable_container_root, nullptr,
       "runtime resource routing escapes its selected container"},
  };
  const std::string container_in_game = make_dir("game/container");
  // Row 5 is the container row, left null in the table until its folder exists. The index has to
  // follow if rows are added before it or reordered.
  rows[5].value = container_in_game.c_str();
  for (const Row &row : rows) {
    const char *kept = *row.field;
    *row.field = row.value;
    EXPECT_EQ(create(), OV_RENPY_STATUS_INVALID) << row.name;
    EXPECT_EQ(std::string(python_host_error(nullptr)), std::string("initial session roots are invalid: ") + row.text)
        << row.name;
    *row.field = kept;
  }
  // Six failed attempts have not started Python, so the create that follows is still a first start
  // and succeeds with the restored roots.
  EXPECT_FALSE(Py_IsInitialized());
  EXPECT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
}

TEST_F(HOST_SUITE, ASymlinkedRootIsKeptAsItsTarget) {
  // The link and its target are both valid paths to one folder; the host is given tree/game-link
  // and has to store tree/game.
  fs::create_directory_symlink(game, tree / "game-link");
  const std::string link = (tree / "game-link").string();
  params.game_root = link.c_str();
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_EQ(host->game_root, game);
}

TEST_F(HOST_SUITE, InvalidRootsOnReuseAreRefusedWithoutPoisoning) {
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // The folder exists but lies beside the container, so it is refused for its place in the tree
  // and not for being missing.
  const std::string outside = make_dir("outside-logs");
  params.log_root = outside.c_str();
  EXPECT_EQ(create(), OV_RENPY_STATUS_INVALID);
  EXPECT_STREQ(python_host_error(nullptr),
               "session root rebind failed: session resource routing escapes its selected container");
  params.log_root = logs.c_str();
  // Roots may differ from one session to the next, unlike the substrate layout: after the refusal
  // a new game folder is accepted on the same interpreter.
  const std::string other_game = make_dir("other-game");
  params.game_root = other_game.c_str();
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_EQ(host->game_root, other_game);
}

// A failing rebind poisons the process: the failure's own text stays for every later refusal.
struct PoisonRow {
  const char *name;
  const char *suspend_body;
  const char *text;
};
// GoogleTest finds this overload by argument type and prints the row's name in place of its raw
// bytes.
void PrintTo(const PoisonRow &row, std::ostream *out) { *out << row.name; }

class POISON_SUITE : public ov_test::HostFixture, public ::testing::WithParamInterface<PoisonRow> {};

TEST_P(POISON_SUITE, AFailedSuspendPoisonsEveryLaterSession) {
  // A later def in a Python module replaces an earlier one of the same name, so appending is
  // enough to override the function. The change goes into the copied adapters because the
  // originals are shared by other cases.
  std::ofstream(fs::path(copy_adapters()) / "OVRenPyPythonLifecycle.py", std::ios::app)
      << "\ndef suspend_engine_graph():\n    " << GetParam().suspend_body << "\n";
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // The first start does not suspend anything, so the broken function is reached only when a
  // different module set id forces a rebind.
  host_params.module_set_id = "renpy-8.4.0";
  EXPECT_EQ(create(), OV_RENPY_STATUS_WRONG_STATE);
  const std::string text = python_host_error(nullptr);
  // rfind with position 0 can match only at the start, so this is a prefix test. It is needed for
  // the Raises row, whose message goes on after "OSError: stuck at " with a location.
  EXPECT_EQ(text.rfind(std::string("exact engine rebind failed: ") + GetParam().text, 0), 0u) << text;
  // Even the engine that worked before is refused now, with the text of the first failure and not
  // a new one.
  host_params.module_set_id = "renpy-8.3.7";
  EXPECT_EQ(create(), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(python_host_error(nullptr), text);
}

// The returned value appears in the message as its Python text: "return None" gives "exact engine
// rebind failed: None". The row names become part of the test names, so they have to stay unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Suspend, POISON_SUITE,
                         ::testing::Values(PoisonRow{"None", "return None", "None"},
                                           PoisonRow{"NonEmpty", "return ('busy',)", "('busy',)"},
                                           PoisonRow{"Raises", "raise OSError('stuck')", "OSError: stuck at "}),
                         [](const auto &info) { return std::string(info.param.name); });

// Adapter files that fail the first start, one process each (the failure poisons).
struct AdapterRow {
  const char *name;
  const char *file;
  enum { EMPTY, TOO_LARGE, NUL, MISSING } fault;
  const char *text;
};
void PrintTo(const AdapterRow &row, std::ostream *out) { *out << row.name; }

class ADAPTER_SUITE : public ov_test::HostFixture, public ::testing::WithParamInterface<AdapterRow> {};

TEST_P(ADAPTER_SUITE, ABadAdapterFailsTheFirstStartAndPoisons) {
  const AdapterRow &row = GetParam();
  const fs::path path = fs::path(copy_adapters()) / row.file;
  switch (row.fault) {
    // Opening with trunc and closing at once leaves a file of zero bytes.
    case AdapterRow::EMPTY: std::ofstream(path, std::ios::trunc); break;
    // 16777217 is one byte more than 16 MiB. The bytes added by the resize read as zeros, yet this
    // row expects the plain-file message, so the size has to be judged before the search for NUL
    // bytes.
    case AdapterRow::TOO_LARGE: fs::resize_file(path, 16777217); break;
    // One NUL goes after otherwise unchanged source, so the file is neither empty nor too large
    // and only the NUL check can refuse it.
    case AdapterRow::NUL: std::ofstream(path, std::ios::app).put('\0'); break;
    case AdapterRow::MISSING: fs::remove(path); break;
  }
  EXPECT_EQ(create(), OV_RENPY_STATUS_MEDIA_VERSION);
  const std::string expected =
      "interpreter initialization failed: Ren'Py adapter resource " + path.string() + row.text;
  // The message is copied into a string so that it can still be compared after the next create,
  // which has to return a different status with the same text.
  const std::string text = python_host_error(nullptr);
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  EXPECT_EQ(create(), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(python_host_error(nullptr), text);
}

// The four rows damage three different adapters, and the missing one also carries the system's own
// error text at the end of its message.
INSTANTIATE_TEST_SUITE_P(
    Files, ADAPTER_SUITE,
    ::testing::Values(AdapterRow{"Empty", "OVRenPyProgress.py", AdapterRow::EMPTY, " is not a plain non-empty file"},
                      AdapterRow{"TooLarge", "OVRenPyGamePatches.py", AdapterRow::TOO_LARGE,
                                 " is not a plain non-empty file"},
                      AdapterRow{"Nul", "OVRenPyAndroidCompat.py", AdapterRow::NUL, " contains a NUL byte"},
                      AdapterRow{"Missing", "OVRenPyPythonLifecycle.py", AdapterRow::MISSING,
                                 " is missing from the app bundle: No such file or directory"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

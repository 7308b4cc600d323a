// The CPython 2.7 host's first start, configuration, adapters, reuse, engine rebind and poisoning,
// each case in its own process (the interpreter and the host state are process-wide).
#include <Python.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "ov_renpy/runtime_codes.h"
#include "py27_fixture.h"
#include "py27_host_state.h"

namespace fs = std::filesystem;

namespace {

using Python27Host = ov_test::Py27Fixture;

TEST_F(Python27Host, FirstStartSetsUpTheInterpreterAndTheControlModule) {
  // With a null host the call reads a process-wide text, which has a default before any create.
  EXPECT_STREQ(python_host_error(nullptr), "Python 2 host has no diagnostic");
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  ASSERT_NE(host, nullptr);
  // The callback runs inside the first create, as built-in modules have to be in the import table
  // before the interpreter starts.
  EXPECT_EQ(ov_test::py27_registration_calls, 1);
  EXPECT_EQ(python(R"PY(
import sys, platform
assert platform.python_version() == "2.7.18", platform.python_version()
assert sys.flags.ignore_environment == 1 and sys.flags.no_site == 1 and sys.flags.no_user_site == 1
assert sys.flags.dont_write_bytecode == 1 and sys.flags.optimize == 2, sys.flags
assert sys.argv == ["OrvaleRenPyCP27"], sys.argv
assert "site" not in sys.modules
control = sys.modules["_orvale_py27_host"]
import __builtin__
assert control.__dict__["__builtins__"] is __builtin__.__dict__
assert isinstance(control._OV_OPTIONAL_SOURCE, str) and "_OVP_PUBLISHER" in control._OV_OPTIONAL_SOURCE
assert "_ov_install_android_compat" in control._OV_ANDROID_COMPAT_SOURCE
assert issubclass(control._HostUtterRestart, BaseException)
)PY"),
            "");
  EXPECT_STREQ(python_host_error(host), "Python 2 host has no diagnostic");

  // Claimed: a second create is refused; a running host cannot be released.
  OVRenPyPythonHost *second = nullptr;
  // The first host still holds the claim, so even identical parameters are refused until it is
  // released.
  EXPECT_EQ(create_python_host(&params, &host_params, &second), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_STREQ(python_host_error(nullptr), "Python 2 runtime is already claimed or poisoned");
  // A real session blocks this thread until it ends, so the running state is set by hand. The
  // refused release leaves the host intact, which is why setting 0 again lets the next release
  // succeed.
  host->state = 1;
  EXPECT_EQ(release_python_host(host), OV_RENPY_STATUS_WRONG_STATE);
  host->state = 0;
  EXPECT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
  host = nullptr;

  // A later session re-verifies: the callback is never called again, the error text is cleared.
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_EQ(ov_test::py27_registration_calls, 1);
  EXPECT_STREQ(python_host_error(nullptr), "Python 2 host has no diagnostic");
  // The control module records its lifecycle calls in this list, name first. Creating again for an
  // unchanged engine adds nothing to it.
  EXPECT_EQ(control_value("[call[0] for call in _OV_LIFECYCLE_CALLS]"), "[]");
}

TEST_F(Python27Host, TheSessionHostCopiesTheSessionsRoots) {
  host_params.variant = "";
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_EQ(host->game_root, game);
  EXPECT_EQ(host->log_root, logs);
  EXPECT_STREQ(host->variant, "large pc");
  // The fixture sets 16 | 32, which arrives unchanged as 48.
  EXPECT_EQ(host->configuration_flags, 48u);
  EXPECT_EQ(host->permission_bits, 1u);
  ASSERT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);

  // Roots 0, 1 and 3 to 6 may move between sessions without a rebind.
  std::string other_game = make_dir("game-2"), other_logs = make_dir("container/logs-2");
  // The parameters only point into these local strings, which therefore have to outlive the create
  // below.
  params.game_root = other_game.c_str();
  params.log_root = other_logs.c_str();
  host_params.variant = "small phone";
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_EQ(host->game_root, other_game);
  EXPECT_EQ(host->log_root, other_logs);
  EXPECT_STREQ(host->variant, "small phone");
  // Moved game and log roots and a new variant leave the engine binding alone: the graph is
  // neither suspended nor resumed.
  EXPECT_EQ(control_value("[call[0] for call in _OV_LIFECYCLE_CALLS]"), "[]");
}

// One way to spoil a valid configuration. The change gets both records because some settings live
// in the runtime parameters and others in the host parameters.
struct ConfigurationCase {
  const char *name;
  void (*change)(OVRenPyRuntimeCreateParamsV1 &, OVRenPyPythonHostParamsV1 &);
};

const ConfigurationCase kConfigurationCases[] = {
    {"params too small", [](OVRenPyRuntimeCreateParamsV1 &, OVRenPyPythonHostParamsV1 &h) { h.size = 111; }},
    {"another ABI", [](OVRenPyRuntimeCreateParamsV1 &, OVRenPyPythonHostParamsV1 &h) { h.abi_tag = "cp39"; }},
    {"no release", [](OVRenPyRuntimeCreateParamsV1 &, OVRenPyPythonHostParamsV1 &h) { h.engine_release = ""; }},
    {"no set", [](OVRenPyRuntimeCreateParamsV1 &, OVRenPyPythonHostParamsV1 &h) { h.module_set_id = nullptr; }},
    {"no locale", [](OVRenPyRuntimeCreateParamsV1 &, OVRenPyPythonHostParamsV1 &h) { h.preferred_locale = nullptr; }},
    {"relative root", [](OVRenPyRuntimeCreateParamsV1 &p, OVRenPyPythonHostParamsV1 &) { p.cache_root = "cache"; }},
    {"missing root", [](OVRenPyRuntimeCreateParamsV1 &p, OVRenPyPythonHostParamsV1 &) { p.log_root = "/nonexistent/ov"; }},
    {"stdlib missing", [](OVRenPyRuntimeCreateParamsV1 &, OVRenPyPythonHostParamsV1 &h) { h.stdlib_dir = "/nonexistent"; }},
};

TEST_F(Python27Host, AnInvalidConfigurationIsRefusedBeforeTheInterpreterStarts) {
  // Starts as a non-null junk pointer, so the null found after the refused create shows that the
  // host itself cleared it.
  OVRenPyPythonHost *out = reinterpret_cast<OVRenPyPythonHost *>(this);
  EXPECT_EQ(create_python_host(nullptr, &host_params, &out), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(create_python_host(&params, &host_params, nullptr), OV_RENPY_STATUS_INVALID);
  for (const ConfigurationCase &c : kConfigurationCases) {
    // Fresh copies keep the cases independent; a change made by one would otherwise also be the
    // reason the next is refused.
    OVRenPyRuntimeCreateParamsV1 p = params;
    OVRenPyPythonHostParamsV1 h = host_params;
    c.change(p, h);
    EXPECT_EQ(create_python_host(&p, &h, &host), OV_RENPY_STATUS_INVALID) << c.name;
    EXPECT_STREQ(python_host_error(nullptr), "invalid Python 2 host configuration") << c.name;
  }
  // Holds after all the refusals together: configuration checks come before both the registration
  // callback and the interpreter start.
  EXPECT_FALSE(Py_IsInitialized());
  EXPECT_EQ(ov_test::py27_registration_calls, 0);

  // The Ren'Py root outside root 2: the layout is refused, nothing started, and a retry works.
  std::string outside = make_dir("elsewhere");
  // This fails with another status than the cases above, because each value is acceptable by
  // itself and only the relation between the roots is wrong.
  host_params.renpy_root = outside.c_str();
  EXPECT_EQ(create(), OV_RENPY_STATUS_MEDIA_VERSION);
  EXPECT_STREQ(python_host_error(nullptr), "could not retain Python 2 runtime layout");
  EXPECT_FALSE(Py_IsInitialized());
  host_params.renpy_root = renpy.c_str();
  EXPECT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
}

TEST_F(Python27Host, AdapterFailuresEndTheStartWithTheirMessageAndAllowARetry) {
  host_params.adapter_root = "RenPyAdapters";
  EXPECT_EQ(create(), OV_RENPY_STATUS_MEDIA_VERSION);
  EXPECT_STREQ(python_host_error(nullptr),
               "Ren'Py adapter resource root is unavailable (RenPyAdapters is missing from the app bundle)");
  // Working on a copy keeps the adapter directory used by the other cases whole.
  std::string copy = copy_adapters();
  fs::remove(fs::path(copy) / "OVRenPyPythonLifecyclePy27.py");
  EXPECT_EQ(create(), OV_RENPY_STATUS_MEDIA_VERSION);
  EXPECT_NE(std::string(python_host_error(nullptr)).find("OVRenPyPythonLifecyclePy27.py is missing"), std::string::npos)
      << python_host_error(nullptr);
  // The adapter sources are checked before the interpreter starts, so nothing irreversible has
  // happened and the same process may try again.
  EXPECT_FALSE(Py_IsInitialized());
  host_params.adapter_root = OV_TEST_ADAPTER_DIR;
  EXPECT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
}

TEST_F(Python27Host, AFailingRegistrationDoesNotStartTheInterpreter) {
  // Any capture-free lambda fits the callback type. This one reports failure without registering
  // anything, and the start stops at that point.
  host_params.register_modules = [] { return -1; };
  EXPECT_EQ(create(), OV_RENPY_STATUS_MEDIA_VERSION);
  EXPECT_STREQ(python_host_error(nullptr), "could not register the selected Python 2 native-module set");
  EXPECT_FALSE(Py_IsInitialized());
}

TEST_F(Python27Host, AControlSourceWithoutACallableFailsTheStartAndPoisons) {
  std::string copy = copy_adapters();
  // Appending lets the real definitions run first and then spoils two of them: one name is gone,
  // the other is bound to None. Both forms count as having no callable.
  std::ofstream(fs::path(copy) / "OVRenPyPythonLifecyclePy27.py", std::ios::app)
      << "\ndel same_game_restart_should_continue\ncleanup = None\n";
  EXPECT_EQ(create(), OV_RENPY_STATUS_MEDIA_VERSION);
  // Both are missing; the later one in the binding order is named.
  EXPECT_STREQ(python_host_error(nullptr),
               "<type 'exceptions.RuntimeError'>: control callable same_game_restart_should_continue is unavailable");
  EXPECT_EQ(python("import sys\nassert '_orvale_py27_host' not in sys.modules\n"), "");
  // The interpreter ran the registration already: no retry in this process.
  host_params.adapter_root = OV_TEST_ADAPTER_DIR;
  // The adapters are good again, yet the create is refused. Unlike a missing adapter file, this
  // failure came after the interpreter had started, so it poisons the process.
  EXPECT_EQ(create(), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_STREQ(python_host_error(nullptr), "Python 2 runtime is already claimed or poisoned");
  EXPECT_EQ(ov_test::py27_registration_calls, 1);
}

TEST_F(Python27Host, ALaterSessionWithAnotherLayoutOrOwnerIsRefused) {
  // The first successful create fixes the layout and the owner thread against which the later ones
  // are compared.
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // Each case changes one field in a copy of the accepted parameters, so the refusal can be put
  // down to that field.
  struct {
    const char *name;
    void (*change)(OVRenPyPythonHostParamsV1 &);
  } cases[] = {
      {"locale", [](OVRenPyPythonHostParamsV1 &h) { h.preferred_locale = "fr-FR"; }},
      {"idiom", [](OVRenPyPythonHostParamsV1 &h) { h.device_idiom = 2; }},
      {"platform tag", [](OVRenPyPythonHostParamsV1 &h) { h.platform_tag = "android-arm64"; }},
      {"callback", [](OVRenPyPythonHostParamsV1 &h) { h.register_modules = [] { return 0; }; }},
  };
  for (const auto &c : cases) {
    OVRenPyPythonHostParamsV1 h = host_params;
    c.change(h);
    // These refusals do not poison: a create with the first layout succeeds further down.
    EXPECT_EQ(create_python_host(&params, &h, &host), OV_RENPY_STATUS_MEDIA_VERSION) << c.name;
    EXPECT_STREQ(python_host_error(nullptr), "Python 2 substrate layout or owner thread changed") << c.name;
  }
  // The directory exists and both records name the same new substrate root, so the configuration
  // agrees with itself and differs only from the first session's.
  std::string other_home = make_dir("home-copy/lib/python2.7");
  OVRenPyPythonHostParamsV1 h = host_params;
  h.stdlib_dir = other_home.c_str();
  OVRenPyRuntimeCreateParamsV1 p = params;
  std::string other_root = (tree / "home-copy").string();
  p.substrate_root = other_root.c_str();
  h.substrate_root = other_root.c_str();
  EXPECT_EQ(create_python_host(&p, &h, &host), OV_RENPY_STATUS_MEDIA_VERSION);

  int status = -1;
  // Joined at once, so the two threads do not overlap. The parameters are the accepted ones and
  // only the calling thread differs.
  std::thread([&] { status = create(); }).join();
  EXPECT_EQ(status, OV_RENPY_STATUS_MEDIA_VERSION);
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // Only the owner thread runs or releases a session host.
  OVRenPyPythonSessionResultV1 record{};
  record.size = sizeof record;
  int run_status = -1, release_status = -1;
  // The run is refused before the release is tried, and the refused release leaves the host valid
  // for the owner thread's calls below.
  std::thread([&] {
    run_status = run_python_session(host, &record);
    release_status = release_python_host(host);
  }).join();
  EXPECT_EQ(run_status, OV_RENPY_STATUS_NOT_MAIN_THREAD);
  EXPECT_EQ(release_status, OV_RENPY_STATUS_NOT_MAIN_THREAD);
  // On the owner thread the same call passes the thread check and is then refused for the record's
  // size.
  record.size = 27;
  EXPECT_EQ(run_python_session(host, &record), OV_RENPY_STATUS_INVALID);
  // A claimed but idle host accepts a pending call; 0 means it was queued.
  EXPECT_EQ(post_pending_call([](void *) { return 0; }, nullptr), 0);
  EXPECT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
  host = nullptr;
}

TEST_F(Python27Host, AnotherEngineParksTheLiveGraphAndComesBackToIt) {
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // A borrowed pointer, kept to compare identities later: coming back must bring this very module,
  // not an equal new one.
  PyObject *first = PyDict_GetItemString(PyImport_GetModuleDict(), "_orvale_py27_host");
  // Plants a marker under a renpy name, which should leave and return with the engine's modules.
  // Its value does not matter, so sys itself serves.
  ASSERT_EQ(in_control_module("import sys\nsys.modules['renpy.parked_probe'] = sys\n"), "");

  // The release is part of the engine's key, so changing it alone, with the same roots, is enough
  // for a switch.
  host_params.engine_release = "7.4.11";
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  PyObject *second = PyDict_GetItemString(PyImport_GetModuleDict(), "_orvale_py27_host");
  EXPECT_NE(second, first);
  EXPECT_EQ(python("import sys\nassert 'renpy.parked_probe' not in sys.modules\n"), "");
  // The second engine has a control module of its own with its own list; the suspend was recorded
  // in the first module's.
  EXPECT_EQ(control_value("[call[0] for call in _OV_LIFECYCLE_CALLS]"), "[]");

  // The same key again: neither suspend nor resume.
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  EXPECT_EQ(control_value("[call[0] for call in _OV_LIFECYCLE_CALLS]"), "[]");

  host_params.engine_release = "7.8.7.25031702";
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // The first module is back, and its list now holds both halves of the round trip: suspend from
  // when it was left, resume from the return.
  EXPECT_EQ(PyDict_GetItemString(PyImport_GetModuleDict(), "_orvale_py27_host"), first);
  EXPECT_EQ(control_value("[call[0] for call in _OV_LIFECYCLE_CALLS]"),
            "['suspend_engine_graph', 'resume_engine_graph']");
  EXPECT_EQ(python("import sys\nassert 'renpy.parked_probe' in sys.modules\n"), "");
}

TEST_F(Python27Host, AGraphThatDoesNotBecomeDormantPoisonsTheProcess) {
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // A tuple stored as a fault becomes the function's answer. A non-empty answer from the suspend
  // names what keeps the graph from being dormant, and its repr becomes the error text.
  ASSERT_EQ(in_control_module("_OV_LIFECYCLE_FAULTS['suspend_engine_graph'] = ('still busy',)\n"), "");
  // Here the module set changes while the release stays, which also counts as another engine and
  // so triggers the suspend.
  host_params.module_set_id = "renpy-7.4.11-cp27-android";
  EXPECT_EQ(create(), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_STREQ(python_host_error(nullptr), "('still busy',)");
  // Returning to the original set does not help: once a suspend has failed, the state of the live
  // graph is unknown and the process stays refused.
  host_params.module_set_id = "renpy-7.8.7.25031702-cp27-android";
  EXPECT_EQ(create(), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_STREQ(python_host_error(nullptr), "Python 2 runtime is already claimed or poisoned");
}

TEST_F(Python27Host, ARaisingSuspendPoisonsWithItsErrorText) {
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  // An exception stored as a fault is raised instead of returned, so the error text has the form
  // type, colon, value.
  ASSERT_EQ(in_control_module("_OV_LIFECYCLE_FAULTS['suspend_engine_graph'] = ValueError('graph stuck')\n"), "");
  host_params.engine_release = "7.4.11";
  EXPECT_EQ(create(), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_STREQ(python_host_error(nullptr), "<type 'exceptions.ValueError'>: graph stuck");
}

TEST_F(Python27Host, TheEngineRootsMustNestAtEveryCreate) {
  ASSERT_EQ(create_and_release(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
  std::string outside = make_dir("elsewhere");
  host_params.renpy_root = outside.c_str();
  // The same mistake at a first start gives a layout status instead. Here the interpreter is
  // already running, and the refusal leaves it usable for the corrected create.
  EXPECT_EQ(create(), OV_RENPY_STATUS_INVALID);
  EXPECT_STREQ(python_host_error(nullptr), "Python 2 exact engine root topology is invalid");
  host_params.renpy_root = renpy.c_str();
  EXPECT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
}

}  // namespace

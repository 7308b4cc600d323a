// The embedded bootstrap (importer and sandbox) in a real interpreter, run in a control module the
// way the host runs it, over a stand-in native control module whose selected set the test chooses.
#include <Python.h>
#include <gtest/gtest.h>

#include "bootstrap_texts.h"
#include "python_script.h"

namespace {

// Two steps are needed because ## does not expand its operands. Pasting directly would put the
// literal text OV_TEST_ABI_TAG in the suite name; going through OV_PASTE expands the tag first.
#define OV_PASTE_(a, b) a##_##b
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define BOOTSTRAP_SUITE OV_PASTE(BootstrapScript, OV_TEST_ABI_TAG)

// An empty module whose one definition serves every name that SetUp adds to the built-in table.
// What matters is that CPython's own built-in importer could answer for those names, so a test can
// tell whether the bootstrap's importer got there first.
PyModuleDef historical_definition = {PyModuleDef_HEAD_INIT, "renpy.historical", nullptr, -1, nullptr,
                                     nullptr, nullptr, nullptr, nullptr};
// Returns a finished module rather than its definition, which makes this single-phase
// initialization.
PyObject *init_historical() { return PyModule_Create(&historical_definition); }

// The stand-in native control module, the engine's pure-Python packages in a temporary root on the
// path, and the control module with the bootstrap executed in it.
const char *const kSetUp = R"PY(
import importlib.machinery, os, sys, tempfile, types
root = tempfile.mkdtemp(prefix="ov-bootstrap-")
def write(relative, text=""):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
write("renpy/__init__.py")
write("renpy/display/__init__.py")
write("renpy/historical" + importlib.machinery.EXTENSION_SUFFIXES[0], "not a library")
write("renpy/historical_source.py", "VALUE = 'from source'\n")
write("renpy/purepy.py", "VALUE = 1\n")
sys.path.insert(0, root)

native = types.ModuleType("_ov_renpy_native_control")
MEMBERS = set()
EXEC = {}
CACHE = {}
EXECUTED = []
def _initialize_selected_native_module(name, spec=None):
    return CACHE.setdefault(name, types.ModuleType(name))
def _exec_selected_native_module(module):
    EXECUTED.append(module.__name__)
    action = EXEC.get(module.__name__)
    if action is not None:
        action(module)
def _selected_native_module_available(name):
    return name in MEMBERS
for function in (_initialize_selected_native_module, _exec_selected_native_module,
                 _selected_native_module_available):
    setattr(native, function.__name__, function)
sys.modules[native.__name__] = native

host = types.ModuleType("_ov_renpy_host")
sys.modules[host.__name__] = host
)PY";

// Starts an interpreter, installs the test's native control module and runs the bootstrap text
// inside the host module's dictionary. Test bodies are Python scripts run in ns, where they can
// reach MEMBERS, EXEC, CACHE and EXECUTED to steer and observe the native side, and h to reach the
// bootstrap's own globals.
class BOOTSTRAP_SUITE : public ::testing::Test {
 protected:
  void SetUp() override {
    // The built-in table has to be extended before the interpreter starts. Both historical names
    // are in it, but on disk one has only a fake extension file and the other has Python source,
    // which is the difference the importer has to act on.
    ASSERT_EQ(PyImport_AppendInittab("renpy.historical", init_historical), 0);
    ASSERT_EQ(PyImport_AppendInittab("renpy.historical_source", init_historical), 0);
    // A compiled member as the host registers one: built into the interpreter.
    ASSERT_EQ(PyImport_AppendInittab("renpy.display.kept", init_historical), 0);
    // The 0 keeps Python from installing its signal handlers in the test process.
    Py_InitializeEx(0);
    ns = ov_test::new_test_namespace();
    // run gives back an empty text when the script finished, so a failure here shows the Python
    // error itself. The bootstrap comes after this step because it runs in the host module that
    // kSetUp creates.
    ASSERT_EQ(run(kSetUp), "");
    // This reference and the dictionary below are borrowed. They stay valid because ns and
    // sys.modules keep the module alive.
    PyObject *host = PyDict_GetItemString(ns, "host");
    ASSERT_NE(host, nullptr);
    PyObject *host_dict = PyModule_GetDict(host);
    // Code executed in a dictionary finds its builtins through this key.
    PyDict_SetItemString(host_dict, "__builtins__", PyEval_GetBuiltins());
    // Globals and locals are the same dictionary, so the script's top-level names become
    // attributes of the host module and its functions see them as globals.
    PyObject *result = PyRun_String(ov_bootstrap_script, Py_file_input, host_dict, host_dict);
    ASSERT_NE(result, nullptr) << run("raise");
    Py_DECREF(result);
    // h is the live dictionary, not a copy. Assigning h["_SELECTED_NATIVE_INITIALIZER"] = None, as
    // some tests do, changes what the bootstrap's functions see on their next call.
    ASSERT_EQ(run("h = host.__dict__\n"), "");
  }

  // Names persist in ns from one call to the next. Tests compare the result with an empty text, so
  // a failed Python assert appears in the test output with its message.
  std::string run(const std::string &code) { return ov_test::run_python(ns, code); }

  PyObject *ns = nullptr;
};

// The importer has to stand first in sys.meta_path, otherwise the built-in importer would answer
// for the historical names. Returning None passes a name on to the later finders, raising
// ImportError ends the search, and a spec of its own claims the name.
TEST_F(BOOTSTRAP_SUITE, FindSpecRoutesEachKindOfName) {
  // Only names in MEMBERS count as selected. renpy.historical is no member and has no source, so
  // it raises; renpy.historical_source has a .py file, so that file wins over the built-in entry
  // of the same name. CACHE is filled only by the native initializer, so the absence of json and
  // renpy there shows that they were loaded the ordinary way.
  EXPECT_EQ(run(R"PY(
MEMBERS.update({"renpy.display.accelerator", "_renpy"})
finder = h["_SelectedNativeSubmoduleImporter"]
assert sys.meta_path[0] is finder
cases = [  # name, expected: None, "selected", "source" or an ImportError text
    ("json", None),
    ("renpy", None),
    ("renpy.display.accelerator", "selected"),
    ("_renpy", "selected"),
    ("renpy.not_a_member", None),
    ("renpy.historical", "selected release has no logical implementation for unavailable historical native "
                         "module: renpy.historical"),
    ("renpy.historical_source", "source"),
]
for name, expected in cases:
    try:
        spec = finder.find_spec(name, [os.path.join(root, "renpy")] if name.startswith("renpy.") else None)
    except ImportError as error:
        assert str(error) == expected, (name, str(error))
        continue
    if expected is None:
        assert spec is None, name
    elif expected == "selected":
        assert spec.loader is finder and spec.origin == "built-in" and spec.name == name, name
    else:
        assert isinstance(spec.loader, importlib.machinery.SourceFileLoader), name
import json, renpy
assert "renpy" not in CACHE and "json" not in CACHE
import renpy.historical_source
assert renpy.historical_source.VALUE == "from source"
)PY"),
            "");
}

// Importing a selected submodule binds the object from sys.modules on its parent package. It also
// leaves a __getattr__ on the parent, so a member that nobody has imported yet is loaded when it
// is first read as an attribute.
TEST_F(BOOTSTRAP_SUITE, SelectedSubmodulesBindOnTheirParentsAndResolveOnDemand) {
  // Reading renpy.display.render triggers the import and stores the result in the package's
  // __dict__. Python calls a module's __getattr__ only when normal lookup fails, so later reads do
  // not go through the hook. A name outside MEMBERS must give the usual AttributeError text, on
  // which hasattr and getattr defaults depend.
  EXPECT_EQ(run(R"PY(
MEMBERS.update({"renpy.display.accelerator", "renpy.display.render"})
import renpy.display.accelerator
accelerator = sys.modules["renpy.display.accelerator"]
assert renpy.display.accelerator is accelerator
assert sys.modules["renpy"].display.accelerator is accelerator
assert "renpy.display.render" not in sys.modules
render = renpy.display.render
assert sys.modules["renpy.display.render"] is render and renpy.display.__dict__["render"] is render
assert renpy.display.__getattr__._ov_selected_native_parent is renpy.display
try:
    renpy.display.missing
    raise AssertionError("no AttributeError")
except AttributeError as error:
    assert str(error) == "module 'renpy.display' has no attribute 'missing'", str(error)
)PY"),
            "");
}

// A parent attribute that is not the module being imported makes that import fail, and the
// attribute keeps its value. The same mismatch on a sibling is neither an error nor repaired.
TEST_F(BOOTSTRAP_SUITE, AConflictingBindingFailsTheTargetButIsLeftAloneForOthers) {
  // shadowed is set before its own import, so that import is refused. first is overwritten after a
  // successful import, and importing second then leaves the overwritten value in place.
  EXPECT_EQ(run(R"PY(
MEMBERS.update({"renpy.display.shadowed", "renpy.display.first", "renpy.display.second"})
import renpy.display
renpy.display.shadowed = "a plain attribute"
try:
    import renpy.display.shadowed
    raise AssertionError("imported")
except ImportError as error:
    assert str(error) == "selected native module qualified binding conflicts: renpy.display.shadowed", str(error)
assert renpy.display.shadowed == "a plain attribute"
import renpy.display.first
renpy.display.first = "shadow"
import renpy.display.second
assert renpy.display.first == "shadow" and renpy.display.second is sys.modules["renpy.display.second"]
)PY"),
            "");
}

// While a selected module executes, the selected modules it imports are noted on it as a tuple. A
// later import of the same cached object loads those names before executing it.
TEST_F(BOOTSTRAP_SUITE, DependenciesAreRecordedOnceAndImportedFirstNextTime) {
  // Both the sys.modules entries and the parent bindings have to go, or the import statement would
  // be answered without the importer. CACHE still returns the same user object, so its recorded
  // tuple survives. EXEC is cleared, so helper can come first in EXECUTED only because of that
  // record. A module that lists itself as a dependency is refused.
  EXPECT_EQ(run(R"PY(
MEMBERS.update({"renpy.display.user", "renpy.display.helper"})
def import_helper(module):
    import renpy.display.helper
EXEC["renpy.display.user"] = import_helper
import renpy.display.user
user = sys.modules["renpy.display.user"]
assert user._ov_selected_native_dependencies == ("renpy.display.helper",), user._ov_selected_native_dependencies
del sys.modules["renpy.display.user"], sys.modules["renpy.display.helper"]
del renpy.display.user, renpy.display.helper
EXEC.clear()
del EXECUTED[:]
import renpy.display.user
assert EXECUTED == ["renpy.display.helper", "renpy.display.user"], EXECUTED
assert user._ov_selected_native_dependencies == ("renpy.display.helper",)
user._ov_selected_native_dependencies = ("renpy.display.user",)
del sys.modules["renpy.display.user"], renpy.display.user
try:
    import renpy.display.user
    raise AssertionError("imported")
except ImportError as error:
    assert str(error) == "selected native dependency closure is invalid: renpy.display.user", str(error)
)PY"),
            "");
}

// The module's own exception comes through unchanged, here an OSError rather than an ImportError
// around it. The hook on each parent returns to its earlier state: renpy.display gets prior back,
// and renpy, which had none, ends with none.
TEST_F(BOOTSTRAP_SUITE, AFailedExecutionUndoesOnlyWhatItIntroduced) {
  // The checks look in __dict__ because reading a missing attribute would call prior, which raises
  // its own error and would hide whether a binding was left behind.
  EXPECT_EQ(run(R"PY(
MEMBERS.update({"renpy.display.broken"})
import renpy.display
def prior(name):
    raise AttributeError("prior " + name)
renpy.display.__getattr__ = prior
def fail(module):
    raise OSError("cannot start")
EXEC["renpy.display.broken"] = fail
try:
    import renpy.display.broken
    raise AssertionError("imported")
except OSError as error:
    assert str(error) == "cannot start"
assert renpy.display.__dict__["__getattr__"] is prior
assert "__getattr__" not in renpy.__dict__
assert "broken" not in renpy.display.__dict__
assert "renpy.display.broken" not in sys.modules
)PY"),
            "");
}

// The first call moves the three functions from the native module into the bootstrap's globals and
// deletes them at the source, so code that imports the native module later cannot find them.
// Repeated calls return the same functions.
TEST_F(BOOTSTRAP_SUITE, CapabilitiesAreTakenOnceAndLeaveTheNativeModule) {
  // Once one of the stored functions is cleared, there is nothing left on the native module to
  // take again, so the call raises instead of returning an incomplete set.
  EXPECT_EQ(run(R"PY(
first = h["_selected_native_capabilities"]()
for name in ("_initialize_selected_native_module", "_exec_selected_native_module",
             "_selected_native_module_available"):
    assert not hasattr(native, name), name
assert h["_selected_native_capabilities"]() == first
h["_SELECTED_NATIVE_INITIALIZER"] = None
try:
    h["_selected_native_capabilities"]()
    raise AssertionError("no error")
except RuntimeError as error:
    assert str(error) == "selected native-module capabilities are unavailable"
)PY"),
            "");
}

// prepare as the host calls it, for the replacement-module cases.
const char *const kPrepare = R"PY(
h["prepare"]([root] + sys.path, ["OrvaleRenPy", "game", "run"], tempfile.mkdtemp(), tempfile.mkdtemp(), 2, LOCALE)
)PY";

// After prepare, importing subprocess yields a replacement that runs no programs. Language queries
// are answered from the session's locale, the commands that open a link or file report success
// with no output, and other programs fail as if they were not installed.
TEST_F(BOOTSTRAP_SUITE, ReplacementSubprocessAnswersOnlyItsTwoQueries) {
  // LOCALE has to be assigned ahead of kPrepare, which reads it. Output is bytes unless text=True,
  // and getstatusoutput drops the final newline. The refused program is reported by its bare name,
  // so b"/bin/true" gives "true" and "uname -a" gives "uname". Installing again puts a new module
  // in sys.modules, while the name subprocess still holds the first one.
  EXPECT_EQ(run(std::string("LOCALE = 'fr-FR'\n") + kPrepare + R"PY(
import errno, subprocess
assert subprocess.check_output(["defaults", "read", "-g", "AppleLanguages"], text=True) == '(\n    "fr-FR"\n)\n'
assert subprocess.check_output("/usr/bin/defaults read NSGlobalDomain AppleLanguages", shell=True) == \
    b'(\n    "fr-FR"\n)\n'
done = subprocess.run(["xdg-open", "https://example.org"])
assert (done.returncode, done.stdout, done.stderr) == (0, None, None)
piped = subprocess.run(["open", "x"], capture_output=True, text=True)
assert (piped.stdout, piped.stderr) == ("", None)
for args, kwargs, program in ((["ls", "-l"], {}, "ls"), ("uname -a", {"shell": True}, "uname"),
                              (b"/bin/true", {}, "true")):
    try:
        subprocess.run(args, **kwargs)
        raise AssertionError(args)
    except FileNotFoundError as error:
        assert (error.errno, error.strerror, error.filename) == (errno.ENOENT, "subprocess execution is disabled",
                                                                 program), (args, error)
with subprocess.Popen(["explorer.exe"], stdout=subprocess.PIPE) as process:
    assert process.communicate() == (b"", None) and process.wait() == 0 and process.pid == 0
assert subprocess.getstatusoutput("defaults read -g AppleLanguages") == (0, '(\n    "fr-FR"\n)')
h["_install_restricted_subprocess"]("")
import subprocess as again
assert again is not subprocess
assert again.check_output(["defaults", "read", "-g", "AppleLanguages"], text=True) == '(\n    "en"\n)\n'
)PY"),
            "");
}

// The replacements keep the shape that engine code probes at import time and refuse when real
// access is asked for. ctypes types can be built and multiplied into arrays, but calling CDLL
// raises PermissionError; since CDLL is also false in a condition, code that tests for it takes
// its fallback path.
TEST_F(BOOTSTRAP_SUITE, ReplacementCtypesFcntlPyobjusAndDeniedModulesRefuse) {
  // refuses compares the whole message and fails if nothing is raised. Looking up __wrapped__ must
  // give AttributeError, because tools that unwrap callables would otherwise follow an attribute
  // that is invented on demand. The preferred language is the locale given to prepare, as bytes.
  // The host module is gone from sys.modules after prepare, so an import by name no longer reaches
  // it.
  EXPECT_EQ(run(std::string("LOCALE = 'de'\n") + kPrepare + R"PY(
import ctypes, fcntl, mmap, os, pyobjus
from pyobjus.dylib_manager import load_framework
def refuses(call, kind, text):
    try:
        call()
    except kind as error:
        assert str(error) == text, (str(error), text)
        return
    raise AssertionError("no " + kind.__name__ + " for " + text)
array = ctypes.c_int * 4
assert array.__name__ == "_InertCScalar_Array_4" and array._length_ == 4 and array._type_ is ctypes.c_int
assert (3 * ctypes.c_double).__name__ == "_InertCScalar_Array_3"
assert int(ctypes.c_int(7)) == 7
refuses(lambda: ctypes.c_int * -1, TypeError, "ctypes array length must be a non-negative integer")
assert not ctypes.CDLL
refuses(lambda: ctypes.CDLL("libc.so.6"), PermissionError, "ctypes capability 'CDLL' is disabled")
assert ctypes.windll.kernel32.GetTickCount() == 0 and ctypes.WinDLL("kernel32") is ctypes.windll["kernel32"]
refuses(lambda: ctypes.__wrapped__, AttributeError, "__wrapped__")
refuses(lambda: fcntl.flock(0, fcntl.LOCK_EX), PermissionError, "descriptor control is disabled")
assert fcntl.lockf(0, fcntl.LOCK_UN) is None
refuses(lambda: mmap.mmap(-1, 4096), PermissionError, "module 'mmap' is disabled")
refuses(lambda: os.popen("ls", "w"), PermissionError, "subprocess execution is disabled")
with os.popen("ls") as probe:
    assert probe.read() == "" and list(probe) == []
assert pyobjus.autoclass("UIDevice").currentDevice().userInterfaceIdiom == 2
languages = pyobjus.autoclass(b"NSLocale").preferredLanguages()
assert languages.objectAtIndex_(0).UTF8String() == b"de"
assert pyobjus.autoclass("IAPHelper").alloc().init().canMakePayments() is False
refuses(lambda: pyobjus.autoclass("NSFileManager"), PermissionError, "Objective-C class 'NSFileManager' is not exposed")
refuses(lambda: load_framework("/System/Library/Frameworks/UIKit"), PermissionError,
        "framework loading is disabled: /System/Library/Frameworks/UIKit")
assert "_ov_renpy_host" not in sys.modules
)PY"),
            "");
}

// A session writes its engine's bytecode under its cache root and reads the standard library's from
// beside it, where the Python home ships it.
TEST_F(BOOTSTRAP_SUITE, BytecodeOfTheSessionGoesToTheCacheRootAndTheStandardLibrarysStaysInTheHome) {
  // prepare is called directly because the test needs to know the cache directory. json.__file__
  // ends in json/__init__.py, so its bytecode belongs in json/__pycache__, named with the
  // interpreter's cache tag. For renpy.purepy the file must really exist under the cache's python
  // directory, and the engine tree must not gain a __pycache__.
  EXPECT_EQ(run(R"PY(
import importlib._bootstrap_external as external, json
cache = tempfile.mkdtemp()
h["prepare"]([root] + sys.path, ["OrvaleRenPy", "game", "run"], cache, tempfile.mkdtemp(), 2, "en")
expected = os.path.join(os.path.dirname(json.__file__), "__pycache__", "__init__." + sys.implementation.cache_tag + ".pyc")
assert external.cache_from_source(json.__file__) == expected, external.cache_from_source(json.__file__)
import renpy.purepy
written = external.cache_from_source(renpy.purepy.__file__)
assert written.startswith(os.path.join(cache, "python") + os.sep) and os.path.isfile(written), written
assert not os.path.exists(os.path.join(root, "renpy", "__pycache__"))
assert h["cleanup"]() == ()
)PY"),
            "");
}

// Cleanup returns a tuple of error texts, and an empty one means that nothing went wrong. It drops
// the engine's modules but keeps _socket and fcntl loaded, removes builtins the game added, and
// puts back those it replaced.
TEST_F(BOOTSTRAP_SUITE, CleanupRestoresModulesBuiltinsAndLists) {
  // The reference values are taken before kPrepare, so they describe the state before the session.
  // sys.path and sys.argv are compared by identity as well as by content: a holder of the original
  // list would not notice if cleanup installed an equal new one.
  EXPECT_EQ(run(std::string("LOCALE = 'en'\n") + R"PY(
import builtins
path, argv, meta_path = sys.path, sys.argv, list(sys.meta_path)
base_path, base_argv, base_system = list(sys.path), list(sys.argv), os.system
saved_print = builtins.print
)PY" + kPrepare + R"PY(
import renpy.purepy, _socket, fcntl
builtins.game_defined = 1
builtins.print = None
sys.meta_path.append(object())
sys.excepthook = None
del os.system
assert h["cleanup"]() == ()
assert "renpy.purepy" not in sys.modules and "renpy" not in sys.modules
assert "_socket" in sys.modules and "fcntl" in sys.modules
assert not hasattr(builtins, "game_defined") and builtins.print is saved_print
assert sys.path is path and sys.path == base_path and sys.argv is argv and sys.argv == base_argv
assert sys.meta_path == meta_path and sys.excepthook is sys.__excepthook__ and os.system is base_system
assert sys.modules["_ov_renpy_host"] is host
)PY"),
            "");
}

// A shutdown function that raises does not stop the others. Its error is reported with the
// function's full name, and quit in savelocation still runs exactly once.
TEST_F(BOOTSTRAP_SUITE, CleanupReportsLiveThreadsAndEngineShutdownErrors) {
  // The thread waits on release, which is set only after cleanup returns, so it is certain to be
  // alive while cleanup looks. savelocation is fetched beforehand because the engine's modules
  // leave sys.modules. The expected tuple also fixes the order: shutdown errors first, then live
  // threads.
  EXPECT_EQ(run(std::string("LOCALE = 'en'\n") + kPrepare + R"PY(
import threading
write("renpy/audio/__init__.py")
write("renpy/audio/audio.py", "def quit():\n    raise ValueError('device busy')\n")
write("renpy/savelocation.py", "quitted = []\ndef quit():\n    quitted.append(1)\n")
import renpy.audio.audio, renpy.savelocation
savelocation = renpy.savelocation
release = threading.Event()
lingering = threading.Thread(target=release.wait, name="lingering", daemon=True)
lingering.start()
errors = h["cleanup"]()
release.set()
lingering.join()
assert errors == ("ValueError during renpy.audio.audio.quit: device busy", "live Python threads: lingering"), errors
assert savelocation.quitted == [1]
)PY"),
            "");
}

// A later run imports the compiled members that an earlier one loaded through its own packages:
// the cached module object comes back, bound on the new parents, holding the new run's modules.
TEST_F(BOOTSTRAP_SUITE, ALaterRunReachesKeptCompiledMembersThroughItsOwnPackages) {
  // The first execution stores that run's renpy and renpy.config on the module. EXEC is then
  // cleared, so if the second run finds its own modules there, the bootstrap must have replaced
  // the references, since execution did not. The reuse flag is True once the cached member comes
  // back, and False again after the third prepare, before anything has been imported.
  EXPECT_EQ(run(std::string("LOCALE = 'en'\n") + kPrepare + R"PY(
write("renpy/config.py", "developer = False\n")
MEMBERS.update({"renpy.display.kept"})
def keep_engine_modules(module):
    import renpy.config
    module.config = renpy.config
    module.engine = sys.modules["renpy"]
EXEC["renpy.display.kept"] = keep_engine_modules
import renpy.display.kept
kept, first_engine, first_config = renpy.display.kept, sys.modules["renpy"], sys.modules["renpy.config"]
assert h["cleanup"]() == ()
assert "renpy.display.kept" not in sys.modules and "renpy" not in sys.modules
EXEC.clear()  # the native executor runs a cached module's execution once
)PY" + kPrepare + R"PY(
import renpy.display.kept
import renpy
assert renpy is not first_engine
assert renpy.display.kept is kept and sys.modules["renpy.display.kept"] is kept
assert kept.engine is renpy and kept.config is sys.modules["renpy.config"] and kept.config is not first_config
assert h["_SESSION_REUSED_NATIVE_MODULES"] is True
assert h["cleanup"]() == ()
)PY" + kPrepare + R"PY(
assert h["_SESSION_REUSED_NATIVE_MODULES"] is False
)PY"),
            "");
}

// Off the owner thread the selected set cannot answer: engine code there sees a missing module.
TEST_F(BOOTSTRAP_SUITE, OffTheOwnerThreadAMemberIsAnImportErrorAndAMissingAttribute) {
  // Clearing the stored functions and putting all three back on the native module makes the
  // bootstrap take the thread-checking version. Importing anchor on the owner thread loads
  // renpy.display and hooks it before the worker starts. An exception in a worker would not reach
  // the test, so outcomes are collected in seen. For kept the importer has to raise rather than
  // return None, or the built-in importer would load it. The last import shows that a failure off
  // the thread does not spoil the name for the owner.
  EXPECT_EQ(run(R"PY(
import threading
MEMBERS.update({"renpy.display.worker_only", "renpy.display.anchor", "renpy.display.kept"})
owner = threading.get_ident()
def _selected_native_module_available(name):
    if threading.get_ident() != owner:
        raise RuntimeError("selected native-module binding is not active on its owner thread")
    return name in MEMBERS
h["_SELECTED_NATIVE_MEMBERSHIP"] = None
native._selected_native_module_available = _selected_native_module_available
h["_SELECTED_NATIVE_INITIALIZER"] = None
native._initialize_selected_native_module = _initialize_selected_native_module
native._exec_selected_native_module = _exec_selected_native_module
import renpy.display.anchor
seen = []
def worker():
    try:
        import renpy.display.worker_only
        seen.append("imported")
    except ImportError:
        seen.append("ImportError")
    seen.append(hasattr(sys.modules["renpy.display"], "worker_only"))
    try:
        import renpy.display.kept  # also in CPython's built-in table: its finder must not run
        seen.append("imported")
    except ImportError as error:
        seen.append(str(error))
thread = threading.Thread(target=worker)
thread.start()
thread.join()
assert seen == ["ImportError", False,
                "selected native module is unavailable off its owner thread: renpy.display.kept"], seen
assert "renpy.display.kept" not in sys.modules
import renpy.display.worker_only
)PY"),
            "");
}

// Everything a game can change for the whole process goes back at cleanup, also when the game
// replaced the builtins cleanup itself uses; an audit hook, which cannot go, is only reported.
TEST_F(BOOTSTRAP_SUITE, CleanupPutsBackProcessStateAGameChanged) {
  // The base values are read after prepare and before the game-like changes. A umask can only be
  // read by setting one, hence the paired calls. Cleanup runs while sorted, list, getattr and
  // others are None, so it has to hold its own references to them; if it raises, the builtins are
  // restored first so the error can still be reported. The checks gather each mismatch into wrong,
  // so one run shows them together.
  EXPECT_EQ(run(std::string("LOCALE = 'en'\n") + kPrepare + R"PY(
import builtins, gc, json, signal, tempfile
base = dict(cwd=os.getcwd(), tempdir=tempfile.tempdir, threshold=gc.get_threshold(), gc=gc.isenabled(),
            limit=sys.getrecursionlimit(), usr1=signal.getsignal(signal.SIGUSR1), dumps=json.dumps,
            sorted=builtins.sorted, isinstance=builtins.isinstance)
umask = os.umask(0o077)
os.umask(umask)
elsewhere = tempfile.mkdtemp()
os.chdir(elsewhere)
tempfile.tempdir = elsewhere
os.umask(0o000)
gc.set_threshold(1, 2, 3)
gc.disable()
sys.setrecursionlimit(base["limit"] + 500)
signal.signal(signal.SIGUSR1, lambda number, frame: None)
json.dumps = lambda *args, **kwargs: "patched"
del json.loads
sys.last_value = ValueError("the game's last error")
sys.addaudithook(lambda event, args: None)
assert h["_SESSION_AUDIT_HOOK_ADDED"] is True
saved_builtins = dict(builtins.__dict__)
for name in ("sorted", "list", "isinstance", "getattr", "tuple", "set", "dict", "str"):
    setattr(builtins, name, None)
try:
    errors = h["cleanup"]()
except BaseException:
    builtins.__dict__.update(saved_builtins)
    raise
assert errors == (), errors
assert builtins.sorted is base["sorted"] and builtins.isinstance is base["isinstance"]
current_umask = os.umask(0o077)
os.umask(current_umask)
checks = [
    ("cwd", os.getcwd(), base["cwd"]),
    ("tempdir", tempfile.tempdir, base["tempdir"]),
    ("umask", current_umask, umask),
    ("threshold", gc.get_threshold(), base["threshold"]),
    ("gc enabled", gc.isenabled(), base["gc"]),
    ("recursion limit", sys.getrecursionlimit(), base["limit"]),
    ("SIGUSR1", signal.getsignal(signal.SIGUSR1), base["usr1"]),
    ("json.dumps", json.dumps, base["dumps"]),
    ("json.loads", callable(getattr(json, "loads", None)), True),
    ("sys.last_value", hasattr(sys, "last_value"), False),
    ("audit hook flag", h["_SESSION_AUDIT_HOOK_ADDED"], False),
]
wrong = [(name, got, want) for name, got, want in checks if got != want]
assert not wrong, wrong
)PY"),
            "");
}

}  // namespace

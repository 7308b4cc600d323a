# Runs right after the importer: the interpreter's clean state as it is now, the replacement
# modules that keep game code from starting processes, loading native libraries, controlling file
# descriptors or reaching iOS frameworks, and the two session functions the host drives.
_CONTROL_MODULE = _sys.modules[__name__]
_POSIX_MODULE = _sys.modules.get("posix")
_BASE_MODULES = frozenset(_sys.modules)
_BASE_MODULE_OBJECTS = dict(_sys.modules)
_BASE_BUILTINS = dict(_builtins.__dict__)
_BASE_PATH = tuple(_sys.path)
_BASE_ARGV = tuple(_sys.argv)
_BASE_META_PATH = tuple(_sys.meta_path)
_BASE_PATH_HOOKS = tuple(_sys.path_hooks)
_BASE_EXCEPThOOK = _sys.excepthook
_BASE_DISPLAYHOOK = _sys.displayhook
_BASE_STDIN = _sys.stdin
_BASE_STDOUT = _sys.stdout
_BASE_STDERR = _sys.stderr
_BASE_WARNINGS = list(_warnings.filters)
_BASE_TRACE = _sys.gettrace()
_BASE_PROFILE = _sys.getprofile()
_BASE_PYCACHE_PREFIX = _sys.pycache_prefix
_BASE_DONT_WRITE_BYTECODE = _sys.dont_write_bytecode
_BASE_OS_SYSTEM = getattr(_os, "system", None)
_BASE_THREAD_IDS = frozenset(_sys._current_frames())

# Process-wide state a game can change and the next game would otherwise inherit.
_BASE_WORKING_DIRECTORY = _os.getcwd()
_BASE_TEMPDIR = _tempfile.tempdir


def _current_umask():
    # Read where the kernel tells it; otherwise set and put back, with the strictest mask meanwhile
    # so that a file another thread creates in between is never more open than intended.
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except (OSError, ValueError, IndexError):
        pass
    mask = _os.umask(0o777)
    _os.umask(mask)
    return mask


_BASE_UMASK = _current_umask()
_BASE_GC_THRESHOLD = _gc.get_threshold()
_BASE_GC_ENABLED = _gc.isenabled()
_BASE_RECURSION_LIMIT = _sys.getrecursionlimit()
_BASE_SIGNAL_HANDLERS = {}
for _signal_number in _signal_module.valid_signals():
    _handler = _signal_module.getsignal(_signal_number)
    if _handler is not None:  # None: installed outside Python, nothing Python could put back
        _BASE_SIGNAL_HANDLERS[_signal_number] = _handler
del _signal_number, _handler
# The standard modules' own namespaces, so that a function a game replaces goes back; recorded by
# the first prepare, after the adapters ran, so what they set up for the process stays.
_BASE_MODULE_NAMESPACES = None
_MISSING = object()
# What the game's last uncaught exception leaves on sys; it holds the game's frames.
_SESSION_SYS_NAMES = ("last_type", "last_value", "last_traceback", "last_exc", "tracebacklimit")
_BASE_ADDAUDITHOOK = getattr(_sys, "addaudithook", None)

_PROCESS_NATIVE_MODULES = frozenset(("_hashlib", "_scproxy", "_socket", "select", "_ssl"))
_PROCESS_NATIVE_EXTENSION_SUFFIXES = tuple(_importlib_machinery.EXTENSION_SUFFIXES)
_RESTRICTED_MODULE_NAMES = frozenset((
    "_ctypes", "_posixsubprocess", "ctypes", "fcntl", "mmap", "resource", "subprocess",
    "pyobjus", "pyobjus.objc_py_types", "pyobjus.dylib_manager",
    "android", "android.apk", "android.sound", "jnius",
    "storekit", "StoreKit", "coremotion", "CoreMotion",
))
_DENIED_MODULE_NAMES = ("_ctypes", "_posixsubprocess", "mmap", "resource", "storekit", "StoreKit", "coremotion",
                        "CoreMotion")
_ENGINE_SHUTDOWN_FUNCTIONS = (
    "renpy.audio.audio.quit",
    "renpy.display.im.cache.quit",
    "renpy.display.draw.quit",
    "renpy.importer.quit_importer",
    "renpy.savelocation.quit",
)
_SESSION_LOG_ROOT = None
# Set when the session's game added an audit hook: CPython offers no way to take one away.
_SESSION_AUDIT_HOOK_ADDED = False


def _is_dunder(name):
    return name.startswith("__") and name.endswith("__")


class _DeniedModuleCapability:
    __slots__ = ("_ov_description",)

    def __init__(self, description):
        object.__setattr__(self, "_ov_description", description)

    def __call__(self, *args, **kwargs):
        raise PermissionError(object.__getattribute__(self, "_ov_description"))

    def __getattr__(self, name):
        return self

    def __bool__(self):
        return False

    def __int__(self):
        raise PermissionError(object.__getattribute__(self, "_ov_description"))

    def __index__(self):
        raise PermissionError(object.__getattribute__(self, "_ov_description"))


def _new_module(name):
    module = _types.ModuleType(name)
    _sys.modules[name] = module
    return module


def _denying_getattr(description_for):
    def __getattr__(name):
        if _is_dunder(name):
            raise AttributeError(name)
        return _DeniedModuleCapability(description_for(name))
    return __getattr__


def _install_restricted_pyobjus(device_idiom, preferred_locale):
    class _ObjCText:
        def __init__(self, text):
            self._text = text

        def UTF8String(self):
            return self._text.encode("utf-8")

    class NSMutableArray:
        def __init__(self, items=()):
            self._items = list(items)

        @classmethod
        def alloc(cls):
            return cls()

        def init(self):
            return self

        def objectAtIndex_(self, index):
            return self._items[index]

        def addObject_(self, item):
            self._items.append(item)

    class UIDevice:
        userInterfaceIdiom = device_idiom

        @classmethod
        def currentDevice(cls):
            return cls()

    class NSLocale:
        @staticmethod
        def preferredLanguages():
            return NSMutableArray((_ObjCText(preferred_locale),))

    def _ignore(*args, **kwargs):
        return None

    class IAPHelper:
        finished = True

        @classmethod
        def alloc(cls):
            return cls()

        def init(self):
            return self

        def canMakePayments(self):
            return False

        def hasPurchased_(self, identifier):
            return False

        def hasPurchasedConsumable_(self, identifier):
            return False

        def isDeferred_(self, identifier):
            return False

        def formatPrice_(self, identifier):
            return None

        def __getattr__(self, name):
            return _ignore

    class Log:
        @staticmethod
        def log_(*args, **kwargs):
            return None

    exposed = {"UIDevice": UIDevice, "NSLocale": NSLocale, "IAPHelper": IAPHelper, "NSMutableArray": NSMutableArray,
               "Log": Log}

    def autoclass(name):
        text = name.decode("utf-8") if isinstance(name, bytes) else name
        found = exposed.get(text) if isinstance(text, str) else None
        if found is None:
            raise PermissionError("Objective-C class " + repr(name) + " is not exposed")
        return found

    def objc_str(value):
        return value

    def objc_arr(values):
        return list(values)

    def enum(name, **values):
        return _types.SimpleNamespace(**values)

    def load_framework(name):
        raise PermissionError("framework loading is disabled: " + str(name))

    package = _new_module("pyobjus")
    package.__path__ = []
    package.autoclass = autoclass
    package.objc_str = objc_str
    package.objc_arr = objc_arr
    types_module = _new_module("pyobjus.objc_py_types")
    types_module.enum = enum
    dylib_manager = _new_module("pyobjus.dylib_manager")
    dylib_manager.load_framework = load_framework
    package.objc_py_types = types_module
    package.dylib_manager = dylib_manager


def _install_restricted_subprocess(preferred_locale="en"):
    module = _new_module("subprocess")
    pipe, stdout_marker, devnull = -1, -2, -3
    openers = frozenset(("open", "xdg-open", "explorer", "explorer.exe"))
    language_queries = (["defaults", "read", "-g", "AppleLanguages"],
                        ["defaults", "read", "NSGlobalDomain", "AppleLanguages"])

    class SubprocessError(Exception):
        pass

    class CalledProcessError(SubprocessError):
        def __init__(self, returncode=1, cmd=None, output=None, stderr=None):
            SubprocessError.__init__(self, returncode, cmd)
            self.returncode, self.cmd, self.output, self.stderr = returncode, cmd, output, stderr

    class TimeoutExpired(SubprocessError):
        def __init__(self, cmd=None, timeout=None, output=None, stderr=None):
            SubprocessError.__init__(self, cmd, timeout)
            self.cmd, self.timeout, self.output, self.stderr = cmd, timeout, output, stderr

    class CompletedProcess:
        def __init__(self, args, returncode, stdout=None, stderr=None):
            self.args, self.returncode, self.stdout, self.stderr = args, returncode, stdout, stderr

        def check_returncode(self):
            return None

    def as_text(value):
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else value

    def command_of(args, kwargs):
        return args[0] if args else kwargs.get("args")

    def program_name(command, shell):
        if isinstance(command, (list, tuple)):
            command = command[0] if command else ""
        elif isinstance(command, (str, bytes)) and shell:
            words = command.split()
            command = words[0] if words else ""
        command = as_text(command)
        if not isinstance(command, str):
            try:
                command = as_text(_os.fspath(command))
            except TypeError:
                return ""
        return _os.path.basename(command)

    def query_words(command, shell):
        name = program_name(command, shell)
        if isinstance(command, (str, bytes)):
            command = command.split() if shell else [command]
        if not isinstance(command, (list, tuple)):
            return []
        words = [as_text(word) for word in command]
        if not all(isinstance(word, str) for word in words):
            return []
        return [name] + words[1:]

    def start(args, kwargs):
        command = command_of(args, kwargs)
        shell = bool(kwargs.get("shell"))
        name = program_name(command, shell)
        if name.lower() in openers:
            return ""
        if query_words(command, shell) in language_queries:
            return "(\n    \"" + (preferred_locale or "en") + "\"\n)\n"
        raise FileNotFoundError(_errno.ENOENT, "subprocess execution is disabled", name)

    def wants_text(kwargs):
        return any(kwargs.get(key) for key in ("text", "universal_newlines", "encoding", "errors"))

    def stream_output(kwargs, stream, text):
        requested = kwargs.get(stream)
        piped = isinstance(requested, int) and not isinstance(requested, bool) and requested == pipe
        if not piped and not (stream == "stdout" and kwargs.get("capture_output")):
            return None
        if stream == "stderr":
            text = ""
        return text if wants_text(kwargs) else text.encode("utf-8")

    class Popen:
        returncode = None

        def __init__(self, *args, **kwargs):
            self.args = command_of(args, kwargs)
            self._output = start(args, kwargs)
            self._kwargs = kwargs
            self.pid = 0
            self.returncode = 0
            self.stdin = self.stdout = self.stderr = None

        def poll(self):
            return self.returncode

        def wait(self, timeout=None):
            return self.returncode

        def communicate(self, input=None, timeout=None):
            return (stream_output(self._kwargs, "stdout", self._output),
                    stream_output(self._kwargs, "stderr", self._output))

        def send_signal(self, signal):
            return None

        def terminate(self):
            return None

        def kill(self):
            return None

        def __enter__(self):
            return self

        def __exit__(self, *exc_info):
            return False

    def call(*args, **kwargs):
        start(args, kwargs)
        return 0

    def check_output(*args, **kwargs):
        output = start(args, kwargs)
        return stream_output(dict(kwargs, stdout=pipe), "stdout", output)

    def run(*args, **kwargs):
        output = start(args, kwargs)
        return CompletedProcess(command_of(args, kwargs), 0, stream_output(kwargs, "stdout", output),
                                stream_output(kwargs, "stderr", output))

    def getoutput(cmd):
        return start((cmd,), {"shell": True}).rstrip("\r\n")

    def getstatusoutput(cmd):
        return (0, getoutput(cmd))

    module.SubprocessError = SubprocessError
    module.CalledProcessError = CalledProcessError
    module.TimeoutExpired = TimeoutExpired
    module.CompletedProcess = CompletedProcess
    module.PIPE, module.STDOUT, module.DEVNULL = pipe, stdout_marker, devnull
    module._USE_POSIX_SPAWN = False
    module.Popen = Popen
    module.call = call
    module.check_call = call
    module.check_output = check_output
    module.run = run
    module.getoutput = getoutput
    module.getstatusoutput = getstatusoutput


def _install_restricted_process_surface():
    if not callable(getattr(_os, "system", None)):
        def system(command):
            raise PermissionError("process execution is disabled")
        _os.system = system

    class _EmptyProbe:
        def read(self, *args):
            return ""

        def readline(self, *args):
            return ""

        def readlines(self, *args):
            return []

        def __iter__(self):
            return iter(())

        def close(self):
            return None

        def __enter__(self):
            return self

        def __exit__(self, *exc_info):
            return False

    def popen(cmd, mode="r", buffering=-1):
        if mode not in ("r", "rt"):
            raise PermissionError("subprocess execution is disabled")
        return _EmptyProbe()

    _os.popen = popen


def _install_restricted_fcntl():
    module = _new_module("fcntl")
    denied = _DeniedModuleCapability("descriptor control is disabled")
    module.fcntl = module.flock = module.ioctl = denied
    module.LOCK_SH, module.LOCK_EX, module.LOCK_NB, module.LOCK_UN = 1, 2, 4, 8

    def lockf(file, operation, length=0, start=0, whence=0):
        return None

    module.lockf = lockf


def _install_restricted_ctypes():
    module = _new_module("ctypes")

    class _InertCType(type):
        def __mul__(cls, length):
            if not isinstance(length, int) or isinstance(length, bool) or length < 0:
                raise TypeError("ctypes array length must be a non-negative integer")
            return _InertCType(cls.__name__ + "_Array_" + str(length), (_InertCArray,),
                               {"_length_": length, "_type_": cls})

        __rmul__ = __mul__

    class _InertCScalar(metaclass=_InertCType):
        def __init__(self, value=0):
            self.value = value

        def __int__(self):
            return int(self.value)

    class _InertCArray(metaclass=_InertCType):
        def __init__(self, *values):
            self.values = list(values)

    class _InertFunction:
        def __init__(self, name):
            self.__name__ = name
            self.argtypes = self.restype = self.errcheck = None

        def __call__(self, *args, **kwargs):
            return 0

    class _InertLibrary:
        def __init__(self, name):
            self._name = name
            self._functions = {}

        def __getattr__(self, name):
            if name.startswith("_"):
                raise AttributeError(name)
            function = self._functions.get(name)
            if function is None:
                function = self._functions[name] = _InertFunction(self._name + "." + name)
            return function

    class _InertLibraryLoader:
        def __init__(self):
            self._libraries = {}

        def LoadLibrary(self, name):
            key = str(name)
            library = self._libraries.get(key)
            if library is None:
                library = self._libraries[key] = _InertLibrary(key)
            return library

        def __getattr__(self, name):
            if name.startswith("_"):
                raise AttributeError(name)
            return self.LoadLibrary(name)

        def __getitem__(self, name):
            return self.LoadLibrary(name)

    for name in ("c_bool", "c_byte", "c_ubyte", "c_char", "c_wchar", "c_short", "c_ushort", "c_int", "c_uint",
                 "c_long", "c_ulong", "c_longlong", "c_ulonglong", "c_float", "c_double", "c_longdouble",
                 "c_char_p", "c_wchar_p", "c_void_p", "c_size_t", "c_ssize_t", "py_object"):
        setattr(module, name, _InertCScalar)

    class Structure:
        pass

    class Union:
        pass

    module.Structure = Structure
    module.Union = Union
    module.windll = _InertLibraryLoader()
    module.WinDLL = module.windll.LoadLibrary
    module.__getattr__ = _denying_getattr(lambda name: "ctypes capability " + repr(name) + " is disabled")


def _install_denied_module_stubs():
    for name in _DENIED_MODULE_NAMES:
        module = _new_module(name)
        module.__getattr__ = _denying_getattr(lambda attribute, module_name=name: "module " + repr(module_name)
                                              + " is disabled")
        parent_name, _, child_name = name.rpartition(".")
        parent = _sys.modules.get(parent_name) if parent_name else None
        if parent is not None:
            setattr(parent, child_name, module)


def _install_audit_hook_watch():
    if _BASE_ADDAUDITHOOK is None:
        return

    def addaudithook(hook):
        global _SESSION_AUDIT_HOOK_ADDED
        _SESSION_AUDIT_HOOK_ADDED = True
        return _BASE_ADDAUDITHOOK(hook)

    _sys.addaudithook = addaudithook


def _record_module_namespaces():
    # The host's own modules and builtins (restored on their own) are not part of this.
    global _BASE_MODULE_NAMESPACES
    _BASE_MODULE_NAMESPACES = dict(
        (name, (module, dict(module.__dict__))) for name, module in _BASE_MODULE_OBJECTS.items()
        if isinstance(module, _types.ModuleType) and name not in ("__main__", "builtins", __name__)
        and not name.startswith("_ov_renpy_"))


# A session keeps its engine's and game's bytecode under its cache root (sys.pycache_prefix); the
# standard library keeps using the bytecode shipped beside it in the Python home, which a prefix
# would otherwise hide (every session would compile again what the home already holds).
_STDLIB_DIRECTORY = getattr(_sys, "_stdlib_dir", None) or _os.path.dirname(_tempfile.__file__)
_bootstrap_external = _sys.modules["importlib._bootstrap_external"]
_PREFIXED_CACHE_FROM_SOURCE = _bootstrap_external.cache_from_source


def _cache_from_source(path, debug_override=None, *, optimization=None):
    directory, name = _os.path.split(_os.fspath(path))
    if _sys.pycache_prefix is None or (directory + _os.sep).find(_STDLIB_DIRECTORY + _os.sep) != 0:
        return _PREFIXED_CACHE_FROM_SOURCE(path, debug_override, optimization=optimization)
    stem = name.rpartition(".")[0] or name
    level = _sys.flags.optimize if optimization is None else optimization
    suffix = "" if level == "" or level == 0 else ".opt-" + str(level)
    return _os.path.join(directory, "__pycache__",
                         stem + "." + _sys.implementation.cache_tag + suffix + _importlib_machinery.BYTECODE_SUFFIXES[0])


_bootstrap_external.cache_from_source = _cache_from_source


def prepare(paths, argv, cache_root, log_root, device_idiom, preferred_locale):
    global _SESSION_LOG_ROOT, _SESSION_AUDIT_HOOK_ADDED, _SESSION_REUSED_NATIVE_MODULES
    _SESSION_REUSED_NATIVE_MODULES = False
    if _BASE_MODULE_NAMESPACES is None:
        _record_module_namespaces()
    _SESSION_LOG_ROOT = log_root
    _SESSION_AUDIT_HOOK_ADDED = False
    _sys.path[:] = paths
    _sys.argv[:] = argv
    _sys.pycache_prefix = _os.path.join(cache_root, "python")
    _sys.dont_write_bytecode = False
    _install_restricted_pyobjus(device_idiom, preferred_locale)
    _install_restricted_subprocess(preferred_locale or "en")
    _install_restricted_process_surface()
    _install_restricted_fcntl()
    _install_restricted_ctypes()
    _install_denied_module_stubs()
    _install_audit_hook_watch()
    _importlib.invalidate_caches()
    _sys.modules.pop(_CONTROL_MODULE.__name__, None)


def _is_process_native_module(name, module):
    if name not in _PROCESS_NATIVE_MODULES or module is None:
        return False
    origin = getattr(getattr(module, "__spec__", None), "origin", None)
    return isinstance(origin, str) and (origin == "built-in" or origin.endswith(_PROCESS_NATIVE_EXTENSION_SUFFIXES))


def _present_attribute(owner, name):
    # Module namespaces are read directly so that a package's on-demand resolver imports nothing
    # while the engine is being taken down.
    if isinstance(owner, _types.ModuleType):
        return owner.__dict__.get(name)
    try:
        return getattr(owner, name, None)
    except Exception:
        return None


def _best_effort_shutdown(errors):
    engine = _sys.modules.get("renpy")
    if engine is None:
        return
    for dotted in _ENGINE_SHUTDOWN_FUNCTIONS:
        target = engine
        for part in dotted.split(".")[1:]:
            target = _present_attribute(target, part)
            if target is None:
                break
        if target is None or not callable(target):
            continue
        try:
            target()
        except Exception as error:
            errors.append(type(error).__name__ + " during " + dotted + ": " + str(error))


def _live_thread_names():
    # The calling thread is the interpreter's owner, which may be a later SDL thread than the one
    # that ran this script.
    live = sorted(set(_sys._current_frames()) - _BASE_THREAD_IDS - {_threading.get_ident()})
    names = dict((thread.ident, thread.name) for thread in _threading.enumerate())
    return [names.get(ident) or "unregistered-" + str(ident) for ident in live]


def _restore_module_namespaces():
    for module, recorded in (_BASE_MODULE_NAMESPACES or {}).values():
        namespace = module.__dict__
        for name, value in recorded.items():
            if namespace.get(name, _MISSING) is not value:
                namespace[name] = value
    for name in _SESSION_SYS_NAMES:
        _sys.__dict__.pop(name, None)


def _restore_process_state(errors):
    try:
        _os.chdir(_BASE_WORKING_DIRECTORY)
    except OSError as error:
        errors.append("could not restore the working directory " + _BASE_WORKING_DIRECTORY + ": " + str(error))
    _tempfile.tempdir = _BASE_TEMPDIR
    _os.umask(_BASE_UMASK)
    _gc.set_threshold(*_BASE_GC_THRESHOLD)
    if _BASE_GC_ENABLED:
        _gc.enable()
    else:
        _gc.disable()
    _sys.setrecursionlimit(_BASE_RECURSION_LIMIT)
    for number, handler in _BASE_SIGNAL_HANDLERS.items():
        try:
            if _signal_module.getsignal(number) is not handler:
                _signal_module.signal(number, handler)
        except (OSError, ValueError, TypeError) as error:
            errors.append("could not restore the handler of signal " + str(number) + ": " + str(error))


def _is_dropped_after_session(name, module):
    # The selected set's compiled members leave too: the module objects stay cached by the native
    # control module, and the next import binds them on that session's own packages.
    if name in _BASE_MODULES or name in _RESTRICTED_MODULE_NAMES or _is_process_native_module(name, module):
        return False
    return name not in _sys.builtin_module_names or _is_selectable(name)


def _report_unremovable_state():
    if _SESSION_AUDIT_HOOK_ADDED:
        _BASE_STDERR.write("ov-renpy cleanup: the game added an audit hook, which stays for the rest of the "
                           "process\n")
        _BASE_STDERR.flush()


def cleanup():
    global _SESSION_AUDIT_HOOK_ADDED
    errors = []
    _sys.settrace(None)
    _sys.setprofile(None)
    # The standard library that cleanup calls needs the original builtins back at once; names the
    # session added go later, after the engine's shutdown had them.
    _builtins.__dict__.update(_BASE_BUILTINS)
    _best_effort_shutdown(errors)
    _restore_module_namespaces()
    live = _live_thread_names()
    if live:
        errors.append("live Python threads: " + ", ".join(live))
    for name, module in list(_sys.modules.items()):
        if _is_dropped_after_session(name, module):
            del _sys.modules[name]
    _sys.path[:] = _BASE_PATH
    _sys.argv[:] = _BASE_ARGV
    _sys.meta_path[:] = _BASE_META_PATH
    _sys.path_hooks[:] = _BASE_PATH_HOOKS
    _sys.path_importer_cache.clear()
    _sys.excepthook = _BASE_EXCEPThOOK
    _sys.displayhook = _BASE_DISPLAYHOOK
    _sys.stdin, _sys.stdout, _sys.stderr = _BASE_STDIN, _BASE_STDOUT, _BASE_STDERR
    _sys.settrace(_BASE_TRACE)
    _sys.setprofile(_BASE_PROFILE)
    _sys.pycache_prefix = _BASE_PYCACHE_PREFIX
    _sys.dont_write_bytecode = _BASE_DONT_WRITE_BYTECODE
    if _BASE_OS_SYSTEM is None:
        _os.__dict__.pop("system", None)
    else:
        _os.system = _BASE_OS_SYSTEM
    _warnings.filters[:] = _BASE_WARNINGS
    _restore_process_state(errors)
    namespace = _builtins.__dict__
    for name in [name for name in namespace if name not in _BASE_BUILTINS]:
        del namespace[name]
    namespace.update(_BASE_BUILTINS)
    if hasattr(_atexit, "_clear"):
        _atexit._clear()
    _importlib.invalidate_caches()
    _gc.collect()
    _gc.collect()
    _sys.modules[_CONTROL_MODULE.__name__] = _CONTROL_MODULE
    try:
        _report_unremovable_state()
    except Exception:  # the report is a courtesy; a closed stream must not fail the cleanup
        pass
    _SESSION_AUDIT_HOOK_ADDED = False
    return tuple(errors)


# Everything above and the adapters run in this namespace: the builtins bound here now are the ones
# they use, so a game that replaces a builtin cannot stop the importer or cleanup.
for _name, _value in _BASE_BUILTINS.items():
    if not _name.startswith("_") and _name not in globals():
        globals()[_name] = _value
del _name, _value

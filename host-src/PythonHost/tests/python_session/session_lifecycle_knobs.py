
# Appended by the session tests to a copy of the stand-in lifecycle adapter: knobs through which a
# test decides what the host's lifecycle calls answer, and records of what the host handed them.
import builtins as _test_builtins
import os as _test_os

_TEST_KEEP = object()
_TEST_PREPARE_CALLS = []
_TEST_PREPARE_ERROR = None
_TEST_BEGIN_ERROR = None
# Per run: the session module's name, its __ov_ globals in order, and what the session saw of the
# watched environment variables through os.environ and through the C library.
_TEST_RUNS = []
_TEST_WATCHED = ()
# Applied to os.environ inside each run: a str sets the variable, None removes it.
_TEST_GAME_ENVIRONMENT = {}
# first_frame of successive relaunch requests; once empty the engine's relaunch ends with exit 0.
_TEST_FRAMES = []
# Answers of fresh_relaunch_should_continue in order (an exception is raised); True once empty.
_TEST_CONTINUE = []
# Replaces cleanup's answer unless it is _TEST_KEEP; the real cleanup always runs first.
_TEST_CLEANUP_ANSWER = _TEST_KEEP
_TEST_CLEANUP_ERROR = None

_test_bootstrap_prepare = prepare
_test_adapter_begin = begin_real_session
_test_adapter_cleanup = cleanup


def prepare(paths, argv, cache_root, log_root, device_idiom, preferred_locale):
    _TEST_PREPARE_CALLS.append((list(paths), list(argv), cache_root, log_root, device_idiom, preferred_locale,
                                type(paths), type(argv)))
    if _TEST_PREPARE_ERROR:
        raise RuntimeError(_TEST_PREPARE_ERROR)
    return _test_bootstrap_prepare(paths, argv, cache_root, log_root, device_idiom, preferred_locale)


def _test_relaunch(first_frame):
    if _TEST_FRAMES:
        raise _HostFreshRelaunch(_TEST_FRAMES.pop(0))


def _test_session_module():
    names = [name for name in _sys.modules if name.startswith("_ov_renpy_session_")]
    name = max(names, key=lambda name: int(name.rsplit("_", 1)[1]))
    return name, _sys.modules[name]


def begin_real_session(log_root, configuration_flags, engine_release):
    if _TEST_BEGIN_ERROR:
        raise RuntimeError(_TEST_BEGIN_ERROR)
    name, module = _test_session_module()
    c_getenv = getattr(_test_builtins, "_ov_test_c_getenv", None)
    _TEST_RUNS.append({
        "module": name,
        "globals": [(key, value) for key, value in vars(module).items() if key.startswith("__ov_")],
        "os_environ": {key: _test_os.environ.get(key) for key in _TEST_WATCHED},
        "c_environ": {key: c_getenv(key) for key in _TEST_WATCHED} if c_getenv else {},
        "arguments": (log_root, configuration_flags, engine_release),
    })
    for key, value in _TEST_GAME_ENVIRONMENT.items():
        if value is None:
            _test_os.environ.pop(key, None)
        else:
            _test_os.environ[key] = value
    # The game's init block hands this to the engine as its relaunch handler.
    _test_builtins._ov_test_relaunch = _test_relaunch
    return _test_adapter_begin(log_root, configuration_flags, engine_release)


def cleanup(full_cleanup):
    answer = _test_adapter_cleanup(full_cleanup)
    if _TEST_CLEANUP_ERROR:
        raise RuntimeError(_TEST_CLEANUP_ERROR)
    return answer if _TEST_CLEANUP_ANSWER is _TEST_KEEP else _TEST_CLEANUP_ANSWER


def fresh_relaunch_should_continue():
    _OV_LIFECYCLE_CALLS.append(("fresh_relaunch_should_continue",))
    answer = _TEST_CONTINUE.pop(0) if _TEST_CONTINUE else True
    if isinstance(answer, BaseException):
        raise answer
    return answer

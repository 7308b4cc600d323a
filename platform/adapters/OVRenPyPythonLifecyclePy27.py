# Stand-in for the application's Python 2.7 session lifecycle adapter
# (RenPyAdapters/OVRenPyPythonLifecyclePy27.py): the seven callables the CPython 2.7 host binds from
# its control module, plus restore_same_game_restart for the launch script. It keeps the engine's
# compiled modules coming from the selected native-module set (an import hook over the native
# control module), restricts nothing else, records each call in _OV_LIFECYCLE_CALLS so that a test
# can tell what the host asked for, and fails on request through _OV_LIFECYCLE_FAULTS
# (name -> exception instance to raise, or a value to answer instead).
import __builtin__ as _builtin
import gc as _gc
import os as _os
import sys as _sys
import threading as _threading

_OV_LIFECYCLE_CALLS = []
_OV_LIFECYCLE_FAULTS = {}
_OV_RESTART_CONTINUE = [True]
_OV_PARKED_ENGINE_MODULES = {}
_OV_SESSION = {}

_SELECTED_NATIVE_PREFIXES = ("renpy.", "pygame_sdl2.", "pygame.")
_SELECTED_NATIVE_ROOTS = frozenset(("_renpy", "_renpybidi"))
_SELECTED_NATIVE_PACKAGE_ROOTS = frozenset(("renpy", "pygame_sdl2", "pygame"))
_ENGINE_SHUTDOWN_FUNCTIONS = (
    "renpy.audio.audio.quit",
    "renpy.display.im.cache.quit",
    "renpy.display.draw.quit",
    "renpy.importer.quit_importer",
    "renpy.savelocation.quit",
)

_CONTROL_NAME = "_orvale_py27_host"
_BASE_MODULES = frozenset(_sys.modules)
_BASE_BUILTINS = dict(_builtin.__dict__)
_BASE_PATH = tuple(_sys.path)
_BASE_ARGV = tuple(_sys.argv)
_BASE_META_PATH = tuple(_sys.meta_path)
_BASE_PATH_HOOKS = tuple(_sys.path_hooks)
_BASE_EXCEPTHOOK = _sys.excepthook
_BASE_DISPLAYHOOK = _sys.displayhook
_BASE_STREAMS = (_sys.stdin, _sys.stdout, _sys.stderr)
_BASE_THREAD_IDS = frozenset(_sys._current_frames())


class _HostUtterRestart(BaseException):
    """Raised by the engine for a same-game restart; the host runs the game again with
    session_state as the next session's __ov_restart_session__."""

    def __init__(self, session_state=None, first_frame=False):
        BaseException.__init__(self, session_state, first_frame)
        self.session_state = {} if session_state is None else session_state
        self.first_frame = first_frame


def _ov_record(name, *arguments):
    _OV_LIFECYCLE_CALLS.append((name,) + arguments)
    fault = _OV_LIFECYCLE_FAULTS.get(name)
    if isinstance(fault, BaseException):
        raise fault
    return fault


def _ov_is_engine_module(name):
    return (name in _SELECTED_NATIVE_PACKAGE_ROOTS or name in _SELECTED_NATIVE_ROOTS
            or name.startswith(_SELECTED_NATIVE_PREFIXES))


class _SelectedNativeImporter(object):
    """A meta-path hook that serves the selected set's members from the native control module, so
    the engine's compiled modules never come from files. Each is bound on its parent package."""

    def __init__(self, control):
        self._initialize = control._initialize_selected_native_module
        self._available = control._selected_native_module_available

    def find_module(self, fullname, path=None):
        if (fullname in _SELECTED_NATIVE_ROOTS or fullname.startswith(_SELECTED_NATIVE_PREFIXES)) and \
                self._available(fullname):
            return self
        return None

    def load_module(self, fullname):
        module = _sys.modules.get(fullname)
        if module is not None:
            return module
        module = self._initialize(fullname)
        parent_name, _, child = fullname.rpartition(".")
        if parent_name:
            setattr(_sys.modules[parent_name], child, module)
        return module


def prepare(paths, argv, game_root, stdlib_dir, cache_root, log_root, temporary_root, container_root, save_root,
            device_idiom, preferred_locale, variant, readable_roots, writable_roots, network_allowed):
    _ov_record("prepare", list(paths), list(argv), game_root, stdlib_dir, cache_root, log_root, temporary_root,
               container_root, save_root, device_idiom, preferred_locale, variant, list(readable_roots),
               list(writable_roots), network_allowed)
    _OV_SESSION.clear()
    _OV_SESSION.update(log_root=log_root, variant=variant, device_idiom=device_idiom, locale=preferred_locale)
    # The interpreter's compiled standard modules (lib-dynload, where the build has one) stay
    # reachable: they are part of the standard library the host names.
    _sys.path[:] = list(paths) + [entry for entry in _BASE_PATH
                                  if entry.startswith(stdlib_dir + "/") and entry not in paths]
    _sys.argv[:] = argv
    _sys.dont_write_bytecode = True
    _sys.modules.pop(_CONTROL_NAME, None)


def arm_session(renpy_root, substrate_root, exact_release, module_set_id, configuration_flags):
    _ov_record("arm_session", renpy_root, substrate_root, exact_release, module_set_id, configuration_flags)
    import _ov_renpy_native_control

    _sys.meta_path.insert(0, _SelectedNativeImporter(_ov_renpy_native_control))
    exec(compile(_OV_ANDROID_COMPAT_SOURCE, "<OV Android compatibility>", "exec"), {})
    _ov_load_optional_integrations()
    for patch in _OV_GAME_PATCHES:
        patch()
    import renpy

    # The engine's own in-place restart becomes the host's: a new session of the same game.
    exports = getattr(renpy, "exports", None)
    if exports is not None and hasattr(exports, "utter_restart_hook"):
        exports.utter_restart_hook = _ov_utter_restart
    return renpy


def _ov_utter_restart(session_state, first_frame):
    raise _HostUtterRestart(session_state, bool(first_frame))


def restore_same_game_restart(renpy, session_state):
    _ov_record("restore_same_game_restart", dict(session_state))
    renpy.restart_session_state = session_state


def _ov_best_effort_shutdown(errors):
    if "renpy" not in _sys.modules:
        return
    for path in _ENGINE_SHUTDOWN_FUNCTIONS:
        target = _sys.modules["renpy"]
        for part in path.split(".")[1:]:
            target = getattr(target, part, None)
            if target is None:
                break
        if not callable(target):
            continue
        try:
            target()
        except Exception as error:
            errors.append("%s during %s: %s" % (type(error).__name__, path.rsplit(".", 1)[1], error))


def _ov_live_thread_names():
    live = sorted(ident for ident in _sys._current_frames() if ident not in _BASE_THREAD_IDS)
    names = dict((thread.ident, thread.name) for thread in _threading.enumerate())
    return [names.get(ident) or "unregistered-%d" % ident for ident in live]


def cleanup():
    answer = _ov_record("cleanup")
    if answer is not None:
        return answer
    errors = []
    _sys.settrace(None)
    _sys.setprofile(None)
    _ov_unload_optional_integrations()
    _ov_best_effort_shutdown(errors)
    live = _ov_live_thread_names()
    if live:
        errors.append("live Python threads: " + ", ".join(live))
    for name in list(_sys.modules):
        if name not in _BASE_MODULES and not name.startswith("_orvale_game_") and (
                name not in _sys.builtin_module_names or _ov_is_engine_module(name)):
            del _sys.modules[name]
    _sys.path[:] = _BASE_PATH
    _sys.argv[:] = _BASE_ARGV
    _sys.meta_path[:] = _BASE_META_PATH
    _sys.path_hooks[:] = _BASE_PATH_HOOKS
    _sys.path_importer_cache.clear()
    _sys.excepthook = _BASE_EXCEPTHOOK
    _sys.displayhook = _BASE_DISPLAYHOOK
    _sys.stdin, _sys.stdout, _sys.stderr = _BASE_STREAMS
    namespace = _builtin.__dict__
    for name in [name for name in namespace if name not in _BASE_BUILTINS]:
        del namespace[name]
    namespace.update(_BASE_BUILTINS)
    _gc.collect()
    _gc.collect()
    _sys.modules[_CONTROL_NAME] = _sys.modules.get(_CONTROL_NAME) or _OV_CONTROL_MODULE
    return tuple(errors)


def suspend_engine_graph():
    # Another engine takes over: this engine's modules leave the import system with this module.
    answer = _ov_record("suspend_engine_graph")
    if answer is not None:
        return answer
    for name in [name for name in _sys.modules if _ov_is_engine_module(name)]:
        _OV_PARKED_ENGINE_MODULES[name] = _sys.modules.pop(name)
    return ()


def resume_engine_graph():
    answer = _ov_record("resume_engine_graph")
    if answer is not None:
        return answer
    for name in [name for name in _sys.modules if _ov_is_engine_module(name)]:
        del _sys.modules[name]
    _sys.modules.update(_OV_PARKED_ENGINE_MODULES)
    _OV_PARKED_ENGINE_MODULES.clear()
    return ()


def same_game_restart_should_continue():
    answer = _ov_record("same_game_restart_should_continue")
    return _OV_RESTART_CONTINUE[0] if answer is None else answer


_OV_CONTROL_MODULE = _sys.modules[_CONTROL_NAME]

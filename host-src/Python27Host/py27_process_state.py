# The host's own record of the process-wide state a game can change and the next game would
# otherwise inherit: taken once when the interpreter has started and the adapters ran, put back
# after every session's cleanup. It runs in a namespace of the host's, not in the control module,
# so a game or an adapter cannot replace it.
import gc as _gc
import os as _os
import signal as _signal
import sys as _sys
import tempfile as _tempfile
import types as _types

_MISSING = object()
# What a game's last uncaught exception leaves on sys; it holds the game's frames.
_SESSION_SYS_NAMES = ("last_type", "last_value", "last_traceback", "tracebacklimit")
_HOST_MODULE_PREFIXES = ("_ov_renpy_", "_orvale_")


def _current_umask():
    # Read where the kernel tells it; otherwise set and put back, with the strictest mask meanwhile.
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except (IOError, OSError, ValueError, IndexError):
        pass
    mask = _os.umask(0o777)
    _os.umask(mask)
    return mask


def _signal_handlers():
    handlers = {}
    for number in range(1, _signal.NSIG):
        try:
            handler = _signal.getsignal(number)
        except (ValueError, RuntimeError):
            continue
        if handler is not None:  # None: installed outside Python, nothing Python could put back
            handlers[number] = handler
    return handlers


def _module_namespaces():
    return dict((name, (module, dict(module.__dict__))) for name, module in _sys.modules.items()
                if isinstance(module, _types.ModuleType) and name not in ("__main__", "__builtin__")
                and not name.startswith(_HOST_MODULE_PREFIXES))


_BASE_WORKING_DIRECTORY = _os.getcwd()
_BASE_TEMPDIR = _tempfile.tempdir
_BASE_UMASK = _current_umask()
_BASE_GC_THRESHOLD = _gc.get_threshold()
_BASE_GC_ENABLED = _gc.isenabled()
_BASE_RECURSION_LIMIT = _sys.getrecursionlimit()
_BASE_SIGNAL_HANDLERS = _signal_handlers()
_BASE_MODULE_NAMESPACES = _module_namespaces()


def restore():
    errors = []
    for module, recorded in _BASE_MODULE_NAMESPACES.values():
        namespace = module.__dict__
        for name, value in recorded.items():
            if namespace.get(name, _MISSING) is not value:
                namespace[name] = value
    for name in _SESSION_SYS_NAMES:
        _sys.__dict__.pop(name, None)
    try:
        _os.chdir(_BASE_WORKING_DIRECTORY)
    except OSError as error:
        errors.append("could not restore the working directory %s: %s" % (_BASE_WORKING_DIRECTORY, error))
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
            if _signal.getsignal(number) is not handler:
                _signal.signal(number, handler)
        except (OSError, ValueError, TypeError, RuntimeError) as error:
            errors.append("could not restore the handler of signal %d: %s" % (number, error))
    return tuple(errors)

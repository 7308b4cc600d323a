# Runs once per session in the session module, whose globals the host filled with the session's
# roots: writes the launch settings for developer mode and the console, installs the path hooks the
# engine's start-up asks, lets the host quote the engine's own exception report, and runs the
# engine's bootstrap. Whatever the engine raises goes on to the host after the restoration below.
import os as _ov_os
import sys as _ov_sys
import warnings as _ov_warnings

__ov_configuration_flags__ = int(__ov_configuration_flags__)
_OV_FLAG_DEVELOPER = 16
_OV_FLAG_CONSOLE = 32
_OV_LAUNCH_SCRIPT_NAMES = ("ov_launch_settings.rpy", "ov_launch_settings.rpyc")
_ov_launch_script_root = None


def _ov_write_launch_script():
    global _ov_launch_script_root, _ov_launch_source
    import tempfile

    lines = ["init 1499 python hide:", "    import renpy"]
    if __ov_configuration_flags__ & _OV_FLAG_DEVELOPER:
        lines.append("    renpy.config.developer = True")
    if __ov_configuration_flags__ & _OV_FLAG_CONSOLE:
        lines.append("    renpy.config.console = True")
    source = "\n".join(lines) + "\n"
    root = tempfile.mkdtemp(prefix="ov-launch-", dir=__ov_temporary_root__)
    try:
        with open(_ov_os.path.join(root, _OV_LAUNCH_SCRIPT_NAMES[0]), "wb") as stream:
            stream.write(source.encode("utf-8"))
    except BaseException:
        # The settings never existed for the engine; leave no empty directory behind.
        _ov_remove_launch_files(root)
        raise
    _ov_launch_script_root = root
    _ov_launch_source = source


def _ov_remove_launch_files(root):
    for name in _OV_LAUNCH_SCRIPT_NAMES:
        try:
            _ov_os.unlink(_ov_os.path.join(root, name))
        except OSError:
            pass
    try:
        _ov_os.rmdir(root)
    except OSError:
        pass


def _ov_remove_launch_script():
    if _ov_launch_script_root is not None:
        _ov_remove_launch_files(_ov_launch_script_root)


if __ov_configuration_flags__ & (_OV_FLAG_DEVELOPER | _OV_FLAG_CONSOLE):
    _ov_write_launch_script()


def _ov_launch_directory():
    if _ov_launch_script_root is not None and _ov_os.path.isdir(_ov_launch_script_root):
        return _ov_launch_script_root
    return None


def path_to_gamedir(basedir, name):
    candidate = _ov_os.path.join(__ov_game_root__, "game")
    return candidate if _ov_os.path.isdir(candidate) else __ov_game_root__


def path_to_common(renpy_base):
    launch_directory = _ov_launch_directory()
    if launch_directory is not None:
        searchpath = _renpy.config.searchpath
        if launch_directory not in searchpath:
            searchpath.append(launch_directory)
    candidates = []
    cache_root = globals().get("__ov_cache_root__")
    if cache_root:
        candidates.append(_ov_os.path.join(cache_root, ".ov-renpy-common"))
    candidates.append(_ov_os.path.join(__ov_game_root__, ".ov-renpy-common"))
    candidates.append(_ov_os.path.join(__ov_game_root__, "renpy", "common"))
    candidates.append(_ov_os.path.join(__ov_renpy_root__, "renpy", "common"))
    for candidate in candidates:
        if _ov_os.path.isdir(candidate):
            return candidate
    # Engines up to 8.1 fail on None here; the engine's own location is the honest answer.
    return candidates[-1]


def path_to_saves(gamedir, save_directory=None):
    if save_directory is None:
        return __ov_save_root__
    if isinstance(save_directory, bytes):
        save_directory = save_directory.decode("utf-8", "replace")
    name = "".join(c if c.isalnum() or c in "._-" else "_" for c in str(save_directory))
    if name in (".", ".."):
        # Would name the auxiliary directory itself or the main save root.
        name = "_" * len(name)
    return _ov_os.path.join(__ov_save_root__, "_aux", name or "auxiliary")


def path_to_renpy_base():
    return __ov_renpy_root__


def path_to_logdir(basedir):
    return __ov_log_root__


def predefined_searchpath(commondir):
    searchpath = [path_to_gamedir(__ov_game_root__, "game")]
    launch_directory = _ov_launch_directory()
    if launch_directory is not None:
        searchpath.append(launch_directory)
    if commondir and _ov_os.path.isdir(commondir):
        searchpath.append(commondir)
    searchpath.append(_ov_os.path.join(__ov_renpy_root__, "sdk-fonts"))
    return searchpath


android = True


def _capture_report_exception(*args, **kwargs):
    global __ov_reported_exception__
    result = _original_report_exception(*args, **kwargs)
    try:
        simple, full, _traceback_filename = result
        __ov_reported_exception__ = full or simple
    except Exception as error:
        __ov_reported_exception__ = repr(args[0] if args else error)
    return result


__ov_reported_exception__ = None
_original_report_exception = None
_launcher_main = _ov_sys.modules.get("__main__")
_launcher_missing = object()
_launcher_hooks = ("path_to_gamedir", "path_to_common", "path_to_saves", "path_to_renpy_base", "path_to_logdir",
                   "predefined_searchpath", "android")
_launcher_previous = {}


def _ov_install_main_hooks():
    if _launcher_main is None:
        return
    for name in _launcher_hooks:
        _launcher_previous[name] = getattr(_launcher_main, name, _launcher_missing)
        setattr(_launcher_main, name, globals()[name])


def _ov_restore_after_bootstrap():
    _ov_remove_launch_script()
    engine_error = _ov_sys.modules.get("renpy.error")
    if engine_error is not None and getattr(engine_error, "report_exception", None) is _capture_report_exception:
        engine_error.report_exception = _original_report_exception
    for name, previous in _launcher_previous.items():
        if previous is _launcher_missing:
            try:
                delattr(_launcher_main, name)
            except AttributeError:
                pass
        else:
            setattr(_launcher_main, name, previous)
    _launcher_previous.clear()


try:
    _ov_warnings.filterwarnings("ignore", category=DeprecationWarning)
    import renpy.bootstrap as _bootstrap
    import renpy as _renpy
    import renpy.error as _ov_engine_error

    _entry_module = _ov_sys.modules[__name__]
    _renpy.__main__ = _entry_module
    _original_report_exception = _ov_engine_error.report_exception
    _ov_engine_error.report_exception = _capture_report_exception
    _ov_install_main_hooks()
    _bootstrap.bootstrap(__ov_renpy_root__)
finally:
    _ov_restore_after_bootstrap()

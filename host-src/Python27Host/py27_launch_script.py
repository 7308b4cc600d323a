# Runs once per attempt in the session module _orvale_game_<n>, whose globals the host filled with
# the session's roots: writes the launch settings for developer mode and the console, installs the
# path hooks the engine's start-up asks, arms the engine through the control module, lets the host
# quote the engine's own exception report, and runs the engine's bootstrap. Whatever the engine
# raises (SystemExit, a same-game restart) goes on to the host after the restoration below.
import os as _ov_os
import sys as _ov_sys

__ov_configuration_flags__ = int(__ov_configuration_flags__)
_OV_FLAG_DEVELOPER = 16
_OV_FLAG_CONSOLE = 32
_OV_LAUNCH_SCRIPT_NAMES = ("ov_launch_settings.rpy", "ov_launch_settings.rpyc")
_ov_launch_script_root = None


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


if __ov_configuration_flags__ & (_OV_FLAG_DEVELOPER | _OV_FLAG_CONSOLE):
    import tempfile as _ov_tempfile

    _ov_lines = ["init 1499 python hide:", "    import renpy"]
    if __ov_configuration_flags__ & _OV_FLAG_DEVELOPER:
        _ov_lines.append("    renpy.config.developer = True")
    if __ov_configuration_flags__ & _OV_FLAG_CONSOLE:
        _ov_lines.append("    renpy.config.console = True")
    _ov_launch_script_root = _ov_tempfile.mkdtemp(prefix="ov-launch-", dir=__ov_temporary_root__)
    try:
        _ov_stream = open(_ov_os.path.join(_ov_launch_script_root, _OV_LAUNCH_SCRIPT_NAMES[0]), "wb")
        try:
            _ov_stream.write(u"".join(line + u"\n" for line in _ov_lines).encode("utf-8"))
        finally:
            _ov_stream.close()
    except BaseException:
        _ov_remove_launch_files(_ov_launch_script_root)
        raise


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
    for candidate in (
        _ov_os.path.join(__ov_game_root__, ".ov-renpy-common"),
        _ov_os.path.join(__ov_game_root__, "renpy", "common"),
        _ov_os.path.join(__ov_renpy_root__, "renpy", "common"),
    ):
        if _ov_os.path.isdir(candidate):
            return candidate
    return None


def path_to_saves(gamedir, save_directory=None):
    if save_directory is None:
        return __ov_save_root__
    if isinstance(save_directory, str):
        save_directory = save_directory.decode("utf-8", "replace")
    name = u"".join(c if (c.isalnum() or c in u"._-") else u"_" for c in unicode(save_directory))
    return _ov_os.path.join(__ov_save_root__, "_aux", name or u"auxiliary")


def path_to_logdir(basedir):
    return __ov_log_root__


def path_to_renpy_base():
    return __ov_renpy_root__


def predefined_searchpath(commondir):
    paths = [path_to_gamedir(None, None)]
    launch_directory = _ov_launch_directory()
    if launch_directory is not None:
        paths.append(launch_directory)
    if commondir is not None and _ov_os.path.isdir(commondir):
        paths.append(commondir)
    paths.append(_ov_os.path.join(__ov_renpy_root__, "sdk-fonts"))
    return paths


android = True
_ov_sys.modules["__main__"] = _ov_sys.modules[__name__]

_renpy = __ov_control__.arm_session(
    __ov_renpy_root__, __ov_substrate_root__, __ov_exact_release__, __ov_native_module_set_id__,
    __ov_configuration_flags__)
if __ov_restart_session__ is not None:
    __ov_control__.restore_same_game_restart(_renpy, __ov_restart_session__)

import renpy.bootstrap as _ov_bootstrap

_renpy.__main__ = _ov_sys.modules[__name__]
__ov_reported_exception__ = None
_ov_error = getattr(_renpy, "error", None)
_ov_engine_report = getattr(_ov_error, "report_exception", None)
_ov_report_wrapper = None

if callable(_ov_engine_report) and not getattr(_ov_engine_report, "_ov_wrapped", False):

    def _ov_report_wrapper(*args, **kwargs):
        global __ov_reported_exception__
        result = _ov_engine_report(*args, **kwargs)
        try:
            simple, full, traceback_file = result
            __ov_reported_exception__ = full or simple
        except Exception as error:
            __ov_reported_exception__ = repr(args[0]) if args else repr(error)
        return result

    _ov_report_wrapper._ov_wrapped = True
    _ov_error.report_exception = _ov_report_wrapper

_OV_ABSENT = object()
_ov_main_holders = [_ov_bootstrap]
if getattr(_renpy, "main", None) is not None:
    _ov_main_holders.append(_renpy.main)
_ov_saved_mains = []
for _ov_holder in _ov_main_holders:
    _ov_saved_mains.append((_ov_holder, getattr(_ov_holder, "__main__", _OV_ABSENT)))
    _ov_holder.__main__ = _ov_sys.modules[__name__]

try:
    _ov_bootstrap.bootstrap(__ov_renpy_root__)
finally:
    if _ov_launch_script_root is not None:
        _ov_remove_launch_files(_ov_launch_script_root)
    if _ov_report_wrapper is not None and getattr(_ov_error, "report_exception", None) is _ov_report_wrapper:
        _ov_error.report_exception = _ov_engine_report
    for _ov_holder, _ov_previous in reversed(_ov_saved_mains):
        if _ov_previous is _OV_ABSENT:
            try:
                delattr(_ov_holder, "__main__")
            except AttributeError:
                pass
        else:
            _ov_holder.__main__ = _ov_previous

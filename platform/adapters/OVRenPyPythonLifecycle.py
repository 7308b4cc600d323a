# Stand-in for the application's session lifecycle adapter (RenPyAdapters/OVRenPyPythonLifecycle.py):
# the callables the host binds from the control module. It records each call in _OV_LIFECYCLE_CALLS
# so that a test can tell what the host asked for.
_OV_LIFECYCLE_CALLS = []
_OV_BOOTSTRAP_CLEANUP = cleanup
_OV_PARKED_ENGINE_MODULES = {}


class _HostFreshRelaunch(BaseException):
    def __init__(self, first_frame=False):
        BaseException.__init__(self, first_frame)
        self.first_frame = first_frame


def _ov_is_engine_module(name):
    return (name in _SELECTED_NATIVE_PACKAGE_ROOTS or name in _SELECTED_NATIVE_ROOTS
            or name.startswith(_SELECTED_NATIVE_PREFIXES))


def begin_real_session(log_root, configuration_flags, engine_release):
    _OV_LIFECYCLE_CALLS.append(("begin_real_session", log_root, configuration_flags, engine_release))
    exec(compile(_OV_ANDROID_COMPAT_SOURCE, "<OV Android compatibility>", "exec"), {})
    _ov_load_optional_integrations()
    for patch in _OV_GAME_PATCHES:
        patch()


def cleanup(full_cleanup):
    _OV_LIFECYCLE_CALLS.append(("cleanup", full_cleanup))
    _ov_unload_optional_integrations()
    return _OV_BOOTSTRAP_CLEANUP()


def suspend_engine_graph():
    # Another engine takes over: this engine's modules leave the import system with this module.
    _OV_LIFECYCLE_CALLS.append(("suspend_engine_graph",))
    for name in [name for name in _sys.modules if _ov_is_engine_module(name)]:
        _OV_PARKED_ENGINE_MODULES[name] = _sys.modules.pop(name)
    return ()


def resume_engine_graph():
    _OV_LIFECYCLE_CALLS.append(("resume_engine_graph",))
    for name in [name for name in _sys.modules if _ov_is_engine_module(name)]:
        del _sys.modules[name]
    _sys.modules.update(_OV_PARKED_ENGINE_MODULES)
    _OV_PARKED_ENGINE_MODULES.clear()
    return ()


def fresh_relaunch_should_continue():
    _OV_LIFECYCLE_CALLS.append(("fresh_relaunch_should_continue",))
    return True

# Stand-in for the application's Android compatibility source (RenPyAdapters/
# OVRenPyAndroidCompat.py). The host keeps it as text; the lifecycle adapter runs it to give the
# engine an "android" package that reports no device features.
import sys as _compat_sys
import types as _compat_types


def _ov_install_android_compat():
    package = _compat_types.ModuleType("android")
    package.__path__ = []
    for child in ("apk", "sound"):
        module = _compat_types.ModuleType("android." + child)
        _compat_sys.modules[module.__name__] = module
        setattr(package, child, module)
    _compat_sys.modules["android"] = package


_ov_install_android_compat()

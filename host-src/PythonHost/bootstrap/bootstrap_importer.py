# Runs first in the control module: the engine's compiled modules come from the selected native
# module set, never from files, and packages keep their attribute bindings consistent when
# compiled submodules load behind pure-Python parents.
import atexit as _atexit
import builtins as _builtins
import errno as _errno
import gc as _gc
import importlib as _importlib
import importlib.machinery as _importlib_machinery
import json as _json_module
import os as _os
import signal as _signal_module
import sys as _sys
import tempfile as _tempfile
import threading as _threading
import types as _types
import warnings as _warnings

# A later bootstrap in the same process (another engine's control module) may find these already
# handed over by the host, because the first one took them off the native control module.
_SELECTED_NATIVE_INITIALIZER = None
_SELECTED_NATIVE_EXECUTOR = None
_SELECTED_NATIVE_MEMBERSHIP = None
_SELECTED_NATIVE_PREFIXES = ("renpy.", "pygame_sdl2.", "pygame.")
_SELECTED_NATIVE_ROOTS = frozenset(("_renpy", "_renpybidi"))
_SELECTED_NATIVE_PACKAGE_ROOTS = frozenset(("renpy", "pygame_sdl2", "pygame"))
# Set when this session imported a compiled module that an earlier session had executed; the host
# names it when the engine's bootstrap fails. prepare clears it.
_SESSION_REUSED_NATIVE_MODULES = False
_SELECTED_NATIVE_CAPABILITY_NAMES = (
    "_initialize_selected_native_module",
    "_exec_selected_native_module",
    "_selected_native_module_available",
)


def _selected_native_capabilities():
    global _SELECTED_NATIVE_INITIALIZER, _SELECTED_NATIVE_EXECUTOR, _SELECTED_NATIVE_MEMBERSHIP
    if _SELECTED_NATIVE_INITIALIZER is not None:
        return (_SELECTED_NATIVE_INITIALIZER, _SELECTED_NATIVE_EXECUTOR, _SELECTED_NATIVE_MEMBERSHIP)
    control = _importlib.import_module("_ov_renpy_native_control")
    found = tuple(getattr(control, name, None) for name in _SELECTED_NATIVE_CAPABILITY_NAMES)
    if not all(callable(capability) for capability in found):
        raise RuntimeError("selected native-module capabilities are unavailable")
    _SELECTED_NATIVE_INITIALIZER, _SELECTED_NATIVE_EXECUTOR, _SELECTED_NATIVE_MEMBERSHIP = found
    for name in _SELECTED_NATIVE_CAPABILITY_NAMES:
        delattr(control, name)
    return found


def _is_selectable(name):
    return name in _SELECTED_NATIVE_ROOTS or name.startswith(_SELECTED_NATIVE_PREFIXES)


def _is_selected_member(name):
    return bool(_selected_native_capabilities()[2](name))


def _is_selected_member_here(name):
    """Membership as the calling thread can see it: the set answers only on its owner thread, and
    elsewhere a member counts as absent, so engine code sees ImportError or AttributeError as for
    any module that is not there."""
    membership = _selected_native_capabilities()[2]
    try:
        return bool(membership(name))
    except RuntimeError:
        return False


def _install_selected_child_resolver(parent, introduced_resolvers):
    namespace = parent.__dict__
    current = namespace.get("__getattr__")
    if current is not None and getattr(current, "_ov_selected_native_parent", None) is parent:
        return
    had_prior = "__getattr__" in namespace
    prior = current
    parent_name = parent.__name__

    def resolve_selected_child(child_name):
        full_name = parent_name + "." + child_name
        loaded = _sys.modules.get(full_name)
        if loaded is not None:
            setattr(parent, child_name, loaded)
            return loaded
        if _is_selected_member_here(full_name):
            imported = _importlib.import_module(full_name)
            if child_name not in parent.__dict__:
                setattr(parent, child_name, imported)
                return imported
            return parent.__dict__[child_name]
        if callable(prior):
            return prior(child_name)
        raise AttributeError("module " + repr(parent_name) + " has no attribute " + repr(child_name))

    resolve_selected_child._ov_selected_native_parent = parent
    namespace["__getattr__"] = resolve_selected_child
    introduced_resolvers.append((parent, resolve_selected_child, had_prior, prior))


def _require_qualified_bindings(target_name, target_module, publish, introduced_bindings, introduced_resolvers,
                                preserve_existing_shadow=False):
    parts = target_name.split(".")
    for level in range(1, len(parts)):
        parent_name = ".".join(parts[:level])
        child_name = parts[level]
        child_full_name = ".".join(parts[:level + 1])
        parent = _sys.modules.get(parent_name)
        child = target_module if child_full_name == target_name else _sys.modules.get(child_full_name)
        if parent is None:
            raise ImportError("selected native module ancestor is unavailable: " + parent_name)
        if child is None:
            raise ImportError("selected native module descendant is unavailable: " + child_full_name)
        _install_selected_child_resolver(parent, introduced_resolvers)
        namespace = parent.__dict__
        if child_name in namespace:
            if namespace[child_name] is not child:
                if preserve_existing_shadow:
                    continue
                raise ImportError("selected native module qualified binding conflicts: " + child_full_name)
        elif publish:
            namespace[child_name] = child
            introduced_bindings.append((parent, child_name, child))
        else:
            raise ImportError("selected native module lost its qualified binding: " + child_full_name)


def _selected_members_loaded(exclude):
    return set(
        name for name, value in list(_sys.modules.items())
        if value is not None and name != exclude and _is_selectable(name) and _is_selected_member(name))


def _refresh_stale_module_references():
    for name, loaded in list(_sys.modules.items()):
        if loaded is None or not (_is_selectable(name) or name in _SELECTED_NATIVE_PACKAGE_ROOTS):
            continue
        namespace = getattr(loaded, "__dict__", None)
        if not isinstance(namespace, dict):
            continue
        for key, value in list(namespace.items()):
            if not isinstance(value, _types.ModuleType):
                continue
            referenced = value.__dict__.get("__name__")
            if not isinstance(referenced, str):
                continue
            if not _is_engine_module_name(referenced):
                continue
            fresh = _sys.modules.get(referenced)
            if fresh is not None and fresh is not value:
                namespace[key] = fresh


def _is_engine_module_name(name):
    return name in _SELECTED_NATIVE_PACKAGE_ROOTS or name.startswith(_SELECTED_NATIVE_PREFIXES)


def _rebind_reused_module_references(module):
    # A module kept from an earlier session still holds that session's engine modules (its module
    # level imports ran then); it gets this session's, imported now where they are not loaded yet.
    namespace = module.__dict__
    for key, value in list(namespace.items()):
        if not isinstance(value, _types.ModuleType):
            continue
        referenced = value.__dict__.get("__name__")
        if not isinstance(referenced, str) or not _is_engine_module_name(referenced):
            continue
        current = _sys.modules.get(referenced)
        if current is None:
            current = _importlib.import_module(referenced)
        if current is not value:
            namespace[key] = current


def _undo_selected_execution(introduced_bindings, introduced_resolvers):
    for parent, resolver, had_prior, prior in reversed(introduced_resolvers):
        namespace = parent.__dict__
        if namespace.get("__getattr__") is resolver:
            if had_prior:
                namespace["__getattr__"] = prior
            else:
                del namespace["__getattr__"]
    for parent, child_name, child in reversed(introduced_bindings):
        namespace = parent.__dict__
        if namespace.get(child_name) is child:
            del namespace[child_name]


class _SelectedNativeSubmoduleImporter:
    @staticmethod
    def find_spec(fullname, path=None, target=None):
        if not _is_selectable(fullname):
            return None
        membership = _selected_native_capabilities()[2]
        try:
            member = membership(fullname)
        except RuntimeError:
            # Off the owner thread the set cannot answer: the caller gets the ImportError of a
            # missing module. A member is also in CPython's built-in table, whose own finder
            # would create it a second time behind the set's back, so the search stops here.
            if fullname in _sys.builtin_module_names:
                raise ModuleNotFoundError("selected native module is unavailable off its owner thread: " + fullname,
                                          name=fullname)
            return None
        if member:
            return _importlib_machinery.ModuleSpec(fullname, _SelectedNativeSubmoduleImporter, origin="built-in")
        if fullname not in _sys.builtin_module_names:
            return None
        spec = _importlib_machinery.PathFinder.find_spec(fullname, path, target)
        if spec is not None and isinstance(
                spec.loader, (_importlib_machinery.SourceFileLoader, _importlib_machinery.SourcelessFileLoader)):
            return spec
        raise ImportError("selected release has no logical implementation for unavailable historical native module: "
                          + fullname)

    @staticmethod
    def create_module(spec):
        return _selected_native_capabilities()[0](spec.name, spec)

    @staticmethod
    def exec_module(module):
        global _SESSION_REUSED_NATIVE_MODULES
        executor = _selected_native_capabilities()[1]
        spec = module.__dict__.get("__spec__")
        name = getattr(spec, "name", None)
        if not isinstance(name, str):
            raise ImportError("selected native module has no qualified import identity")
        if _sys.modules.get(name) is not module:
            raise ImportError("selected native module was not published before execution: " + name)
        introduced_bindings = []
        introduced_resolvers = []
        try:
            _require_qualified_bindings(name, module, True, introduced_bindings, introduced_resolvers)
            dependencies = module.__dict__.get("_ov_selected_native_dependencies")
            before = None
            if dependencies is None:
                before = _selected_members_loaded(name)
            else:
                _SESSION_REUSED_NATIVE_MODULES = True
                if not isinstance(dependencies, tuple) or not all(
                        isinstance(item, str) and item != name and _is_selected_member(item) for item in dependencies):
                    raise ImportError("selected native dependency closure is invalid: " + name)
                for dependency in dependencies:
                    if _sys.modules.get(dependency) is None:
                        _importlib.import_module(dependency)
                _rebind_reused_module_references(module)
            executor(module)
            if _sys.modules.get(name) is not module:
                raise ImportError("selected native module changed identity during execution: " + name)
            _refresh_stale_module_references()
            if before is not None:
                module.__dict__["_ov_selected_native_dependencies"] = tuple(
                    sorted(_selected_members_loaded(name) - before))
            for loaded_name, loaded in sorted(_sys.modules.items(), key=lambda item: (item[0].count("."), item[0])):
                if loaded is not None and _is_selectable(loaded_name):
                    _require_qualified_bindings(loaded_name, loaded, True, introduced_bindings, introduced_resolvers,
                                                preserve_existing_shadow=True)
            _require_qualified_bindings(name, module, False, introduced_bindings, introduced_resolvers)
        except BaseException:
            _undo_selected_execution(introduced_bindings, introduced_resolvers)
            raise


_sys.meta_path.insert(0, _SelectedNativeSubmoduleImporter)

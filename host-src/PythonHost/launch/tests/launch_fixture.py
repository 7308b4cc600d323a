"""A session module filled as the host fills it, and the embedded launch script run in it."""

import os
import sys
import tempfile
import types

import _ov_case_texts


def make_roots(game_subdir=True):
    base = os.path.realpath(tempfile.mkdtemp(prefix="ov-launch-test-"))
    roots = {"game": "game", "save": "save", "container": "home", "cache": "home/cache", "log": "home/log",
             "temporary": "home/tmp", "renpy": "engine"}
    roots = dict((name, os.path.join(base, path)) for name, path in roots.items())
    for path in roots.values():
        os.makedirs(path)
    if game_subdir:
        os.makedirs(os.path.join(roots["game"], "game"))
    return roots


def session_module(roots, flags, number=1, cache_root=True):
    module = types.ModuleType("_ov_renpy_session_%d" % number)
    sys.modules[module.__name__] = module
    globals_ = module.__dict__
    globals_["__ov_configuration_flags__"] = "%u" % flags
    globals_["__ov_game_root__"] = roots["game"]
    globals_["__ov_save_root__"] = roots["save"]
    globals_["__ov_writable_container_root__"] = roots["container"]
    if cache_root is True:
        globals_["__ov_cache_root__"] = roots["cache"]
    elif cache_root is not None:
        globals_["__ov_cache_root__"] = cache_root
    globals_["__ov_log_root__"] = roots["log"]
    globals_["__ov_temporary_root__"] = roots["temporary"]
    globals_["__ov_renpy_root__"] = roots["renpy"]
    globals_["__ov_expected_paths__"] = []
    return module


def run_launch(module):
    """Runs the launch script in the module; answers what it raised, or None."""
    code = compile(_ov_case_texts.launch_script, "<launch script>", "exec")
    try:
        exec(code, module.__dict__, module.__dict__)
    except BaseException as error:
        return error
    return None


def launch(flags=0, probe=None, game_subdir=True, cache_root=True):
    import renpy.bootstrap

    roots = make_roots(game_subdir)
    module = session_module(roots, flags, cache_root=cache_root)
    renpy.bootstrap.probe = (lambda base: probe(module, roots)) if probe else None
    error = run_launch(module)
    return module, roots, error

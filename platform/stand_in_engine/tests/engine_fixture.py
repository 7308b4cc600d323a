"""Plays a game script with the stand-in engine as a launcher would: hooks on __main__, the host's
argument vector, fresh roots under a temporary directory."""

import io
import json
import os
import sys
import tempfile

import _ov_renpy_native_control as control
import compiled_stand_ins  # noqa: F401


class Run(object):
    def __init__(self, roots, outcome, error):
        self.roots = roots
        self.outcome = outcome
        self.error = error

    def log(self):
        return _read(os.path.join(self.roots["log"], "log.txt")).splitlines()

    def traceback(self):
        return _read(os.path.join(self.roots["log"], "traceback.txt"))


def _read(path):
    if not os.path.exists(path):
        return None
    with io.open(path, "r", encoding="utf-8") as stream:
        return stream.read()


def make_roots(steps, quit_failures=()):
    base = tempfile.mkdtemp(prefix="ov-engine-test-")
    roots = dict((name, os.path.join(base, name)) for name in ("game", "save", "log", "extra"))
    for path in roots.values():
        os.makedirs(path)
    os.makedirs(os.path.join(roots["game"], "game"))
    script = {"steps": steps, "quit_failures": list(quit_failures)}
    with io.open(os.path.join(roots["game"], "game", "ovscript.json"), "w", encoding="utf-8") as stream:
        stream.write(json.dumps(script))
    return roots


def install_hooks(roots):
    main = sys.modules["__main__"]
    main.path_to_gamedir = lambda basedir, name: os.path.join(roots["game"], "game")
    main.path_to_logdir = lambda basedir: roots["log"]
    main.path_to_common = lambda renpy_base: os.path.join(renpy_base, "renpy", "common")
    main.predefined_searchpath = lambda commondir: [os.path.join(roots["game"], "game"), roots["extra"]]
    main.path_to_saves = lambda gamedir, save_directory=None: os.path.join(roots["save"], "from-hook")
    sys.argv[:] = ["OrvaleRenPy", roots["game"], "run", "--savedir", roots["save"]]


def play(steps, quit_failures=(), engine_root=None):
    """Runs bootstrap; outcome is "return", "exit" (error.code) or "raise" (error)."""
    roots = make_roots(steps, quit_failures)
    install_hooks(roots)
    del control.calls[:]
    import renpy.bootstrap

    try:
        renpy.bootstrap.bootstrap(engine_root or os.path.dirname(os.path.dirname(renpy.__file__)))
    except SystemExit as error:
        return Run(roots, "exit", error)
    except BaseException as error:
        return Run(roots, "raise", error)
    return Run(roots, "return", None)

"""Stands in for renpy.bootstrap: asks the launcher's hooks where everything is, as the engine does,
runs the init python blocks of the .rpy files on the search path, then plays the game directory's
ovscript.json (steps in renpy.gamescript)."""

import io
import json
import os
import sys

import renpy
import renpy.audio.audio
import renpy.display.window
from renpy import config, gamescript, launchsettings, log, quitlog

SCRIPT_NAME = "ovscript.json"


def _hook(name, default):
    # The launcher installs its hooks on __main__; the session module holds them too.
    for holder in (sys.modules.get("__main__"), renpy.__main__):
        function = getattr(holder, name, None)
        if callable(function):
            return function
    return default


def _argument(flag):
    argv = list(sys.argv)
    if flag in argv and argv.index(flag) + 1 < len(argv):
        return argv[argv.index(flag) + 1]
    return None


def _locate(renpy_base):
    config.reset()
    config.renpy_base = renpy_base
    config.basedir = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    config.gamedir = _hook("path_to_gamedir", lambda basedir, name: os.path.join(basedir, name))(
        config.basedir, "game")
    config.logdir = _hook("path_to_logdir", lambda basedir: basedir)(config.basedir)
    config.commondir = _hook("path_to_common", lambda base: os.path.join(base, "renpy", "common"))(renpy_base)
    config.searchpath = _hook("predefined_searchpath", lambda commondir: [config.gamedir])(config.commondir)
    config.savedir = _argument("--savedir") or _hook(
        "path_to_saves", lambda gamedir, save_directory=None: os.path.join(gamedir, "saves"))(config.gamedir)


def _load_script():
    path = os.path.join(config.gamedir, SCRIPT_NAME)
    with io.open(path, "r", encoding="utf-8") as stream:
        return json.load(stream)


def bootstrap(renpy_base):
    _locate(renpy_base)
    log.open_log(config.logdir)
    renpy.audio.audio.init()
    log.write("engine: core=%s layer=%s" % (renpy.display_core, renpy.display.window.layer))
    log.write("bootstrap: base=%s game=%s common=%s saves=%s" % (
        renpy_base, config.gamedir, config.commondir, config.savedir))
    log.write("searchpath: " + os.pathsep.join(str(entry) for entry in config.searchpath))
    launchsettings.run_init_blocks(config.searchpath)
    log.write("config: developer=%s console=%s" % (config.developer, config.console))
    script = _load_script()
    quitlog.failing = set(script.get("quit_failures", ()))
    for step in script.get("steps", ()):
        gamescript.run_step(step)
    log.write("bootstrap: script finished")

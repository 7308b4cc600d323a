"""Stands in for renpy.bootstrap of the 7.x engine: asks the launcher's hooks on __main__ where
everything is, then runs renpy.main.main(). A same-game restart goes to the host's hook when there
is one; otherwise the game starts over here, as the engine does."""

import os
import sys

import renpy
import renpy.config as config
import renpy.exports
import renpy.game
import renpy.log
import renpy.main


def _hook(name, default):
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
    config.renpy_base = renpy_base
    config.basedir = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    config.gamedir = _hook("path_to_gamedir", lambda basedir, name: os.path.join(basedir, name))(
        config.basedir, "game")
    config.logdir = _hook("path_to_logdir", lambda basedir: basedir)(config.basedir)
    commondir = _hook("path_to_common", lambda base: None)(renpy_base)
    config.searchpath = _hook("predefined_searchpath", lambda common: [config.gamedir])(commondir)
    config.savedir = _argument("--savedir") or _hook(
        "path_to_saves", lambda gamedir, save_directory=None: os.path.join(gamedir, "saves"))(config.gamedir)


def bootstrap(renpy_base):
    _locate(renpy_base)
    renpy.log.open_log(config.logdir)
    renpy.log.write("bootstrap: base=%s game=%s saves=%s" % (renpy_base, config.gamedir, config.savedir))
    if renpy.restart_session_state is not None:
        renpy.game.session = dict(renpy.restart_session_state)
        renpy.log.write("bootstrap: restarted, session=%r" % sorted(renpy.game.session.items()))
    while True:
        try:
            renpy.main.main()
            break
        except renpy.game.UtterRestartException:
            hook = renpy.exports.utter_restart_hook
            if hook is not None:
                hook(dict(renpy.game.session), renpy.main.first_frame_shown)
            renpy.log.write("bootstrap: restarting in place")
    renpy.log.write("bootstrap: script finished")

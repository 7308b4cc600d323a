"""Stands in for renpy.main.main: plays the game directory's ovscript.json ({"steps": [...]}):

  log        write "text" to log.txt
  progress   publish game progress "status" (1), "seen", "total"
  compiled   reach the compiled modules "names" through attribute chains of their packages and log
             "compiled: <name> <the module's __name__>"
  frame      publish a frame viewport (the first frame of this run)
  restart    while the session's "restarts" count is below "times", count one more and ask for a
             same-game restart
  report     report RuntimeError("message") through renpy.error.report_exception, exit with "code"
  exit       raise SystemExit("code"), or SystemExit() without "code"
"""

import importlib
import io
import json
import os

import renpy
import renpy.config as config
import renpy.error
import renpy.exports
import renpy.game
import renpy.log

first_frame_shown = False


def _control():
    import _ov_renpy_native_control

    return _ov_renpy_native_control


def _log(step):
    renpy.log.write(step["text"])


def _progress(step):
    _control()._publish_game_progress(step.get("status", 1), step["seen"], step["total"])


def _compiled(step):
    for name in step["names"]:
        importlib.import_module(name)
        module = __import__(name.split(".")[0])
        for part in name.split(".")[1:]:
            module = getattr(module, part)
        renpy.log.write("compiled: %s %s" % (name, module.__name__))


def _frame(step):
    global first_frame_shown
    _control()._publish_frame_viewport(640, 360, 0, 0, 640, 360)
    first_frame_shown = True


def _restart(step):
    count = renpy.game.session.get("restarts", 0)
    if count < step["times"]:
        renpy.game.session["restarts"] = count + 1
        renpy.log.write("restart: %d" % (count + 1))
        renpy.exports.utter_restart()


def _report(step):
    try:
        raise RuntimeError(step.get("message", "scripted failure"))
    except RuntimeError as error:
        renpy.error.report_exception(error)
    raise SystemExit(step.get("code", 1))


def _exit(step):
    if "code" in step:
        raise SystemExit(step["code"])
    raise SystemExit()


_STEPS = {"log": _log, "progress": _progress, "compiled": _compiled, "frame": _frame, "restart": _restart,
          "report": _report, "exit": _exit}


def main():
    global first_frame_shown
    first_frame_shown = False
    with io.open(os.path.join(config.gamedir, "ovscript.json"), "r", encoding="utf-8") as stream:
        script = json.load(stream)
    for step in script.get("steps", ()):
        _STEPS[step["do"]](step)

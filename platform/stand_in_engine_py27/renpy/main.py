"""Stands in for renpy.main.main: plays the game directory's ovscript.json ({"steps": [...]}):

  log          write "text" to log.txt
  progress     publish game progress "status" (1), "seen", "total"
  interaction  publish interaction "flags", seven truth values
  startup      publish start-up stages "first".."last" (4..13) begun and done, the last with the
               first frame unless "first_frame" is false
  compiled     reach the compiled modules "names" through attribute chains of their packages and log
               "compiled: <name> <the module's __name__>"
  frame        publish a frame viewport (the first frame of this run)
  wait_tap     open the window ("width", "height") unless it is open and present a frame, then read
               events, logging each, until a tap (a mouse button or finger released, a key pressed;
               "wait: tap (<event type>)", then "answer" when given), a host stop or "timeout"
               seconds ("wait: timed out"); without pygame_sdl2's display it waits without events
  read_events  open the window as wait_tap does, log "read: ready", then read events, logging each,
               until one that has every field of "until" ("read: done") or "timeout" seconds ("read:
               timed out")
  leave_window drop the draw object without closing the window, as an engine whose shutdown leaves
               its display open: the host's cleanup then finds nothing to quit
  map_key      ask the host (_ov_renpy_platform) to route Android key code "key" to scancode "target"
               and log "map_key: <key>-><target> <answer>"
  restart      while the session's "restarts" count is below "times", count one more and ask for a
               same-game restart
  report       report RuntimeError("message") through renpy.error.report_exception, exit with "code"
  exit         raise SystemExit("code"), or SystemExit() without "code"

The event loops poll the host's actions; a host stop, or SDL's quit event, ends the game with
SystemExit(0). The host's wake-ups (SDL user events) carry nothing for the game and are not logged.
"""

import importlib
import io
import json
import os
import time

import renpy
import renpy.config as config
import renpy.display
import renpy.display.window
import renpy.error
import renpy.exports
import renpy.game
import renpy.log

STAGE_BEGUN = 4
STAGE_DONE = 8
FIRST_FRAME = 16
STOP_ACTION = 1
FIRST_USER_EVENT = 0x8000
TAP_TYPES = ("mousebuttonup", "fingerup", "keydown")

first_frame_shown = False


def _control():
    import _ov_renpy_native_control

    return _ov_renpy_native_control


def _log(step):
    renpy.log.write(step["text"])


def _progress(step):
    _control()._publish_game_progress(step.get("status", 1), step["seen"], step["total"])


def _interaction(step):
    _control()._publish_interaction_state(*step["flags"])


def _startup(step):
    first, last = step.get("first", 4), step.get("last", 13)
    for stage in range(first, last + 1):
        _control()._publish_startup_progress(stage, 0, 1, STAGE_BEGUN)
        flags = STAGE_DONE
        if stage == 13 and step.get("first_frame", True):
            flags |= FIRST_FRAME
        _control()._publish_startup_progress(stage, 1, 1, flags)
    renpy.log.write("startup: stages %d..%d published" % (first, last))


def _compiled(step):
    for name in step["names"]:
        importlib.import_module(name)
        module = __import__(name.split(".")[0])
        for part in name.split(".")[1:]:
            module = getattr(module, part)
        renpy.log.write("compiled: %s %s" % (name, module.__name__))


def _present(width, height):
    global first_frame_shown
    _control()._publish_frame_viewport(width, height, 0, 0, width, height)
    first_frame_shown = True


def _frame(step):
    _present(640, 360)


def _poll_actions():
    actions = _control().poll() or 0
    if actions:
        renpy.log.write("poll: actions=%d" % actions)
    if actions & STOP_ACTION:
        renpy.log.write("host stop: ending the game")
        raise SystemExit(0)


def _describe(event):
    # Types the event module has no name for are told apart by their SDL number.
    hidden = ("type",) if event["type"] == "other" else ("type", "sdl_type")
    fields = " ".join("%s=%s" % (key, event[key]) for key in sorted(event) if key not in hidden)
    return ("event: %s %s" % (event["type"], fields)).rstrip()


def _opened_media(step):
    """pygame_sdl2's modules with the window open and a frame presented, or None."""
    media = renpy.display.window.load_media()
    if media is None:
        return None
    if renpy.display.draw is None:
        renpy.display.draw = renpy.display.window.Draw(media, step.get("width", 640), step.get("height", 360))
        _present(*renpy.display.draw.size)
    return media


def _read_until(media, step, done):
    """Reads events until one for which done(event) is true (answered) or the step's timeout passes
    (None)."""
    deadline = media.ticks.get_ticks() + int(float(step.get("timeout", 5.0)) * 1000)
    while media.ticks.get_ticks() < deadline:
        _poll_actions()
        event = media.event.wait(10)
        if event is None or event.get("sdl_type", 0) >= FIRST_USER_EVENT:
            continue
        renpy.log.write(_describe(event))
        if done(event):
            return event
        if event["type"] == "quit":
            renpy.log.write("host stop: quit event")
            raise SystemExit(0)
    return None


def _wait_tap(step):
    media = _opened_media(step)
    if media is None:
        renpy.log.write("display: no display modules; waiting without events")
        deadline = time.time() + float(step.get("timeout", 5.0))
        while time.time() < deadline:
            _poll_actions()
            time.sleep(0.01)
        renpy.log.write("wait: timed out")
        return
    tap = _read_until(media, step, lambda event: event["type"] in TAP_TYPES)
    if tap is not None:
        renpy.log.write("wait: tap (%s)" % tap["type"])
        if "answer" in step:
            renpy.log.write(step["answer"])
    else:
        renpy.log.write("wait: timed out")


def _read_events(step):
    media = _opened_media(step)
    if media is None:
        renpy.log.write("read: no display modules")
        return
    until = step.get("until", {})
    renpy.log.write("read: ready")
    matched = _read_until(media, step, lambda event: bool(until) and all(
        event.get(key) == value for key, value in until.items()))
    renpy.log.write("read: timed out" if matched is None else "read: done")


def _leave_window(step):
    renpy.display.draw = None
    renpy.log.write("display: left open")


def _map_key(step):
    import _ov_renpy_platform

    answer = _ov_renpy_platform.map_key(step["key"], step["target"])
    renpy.log.write("map_key: %d->%d %s" % (step["key"], step["target"], answer))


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


_STEPS = {"log": _log, "progress": _progress, "interaction": _interaction, "startup": _startup,
          "compiled": _compiled, "frame": _frame, "wait_tap": _wait_tap, "read_events": _read_events,
          "leave_window": _leave_window, "map_key": _map_key, "restart": _restart, "report": _report, "exit": _exit}


def main():
    global first_frame_shown
    first_frame_shown = False
    with io.open(os.path.join(config.gamedir, "ovscript.json"), "r", encoding="utf-8") as stream:
        script = json.load(stream)
    for step in script.get("steps", ()):
        _STEPS[step["do"]](step)

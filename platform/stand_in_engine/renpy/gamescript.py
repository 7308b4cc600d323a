"""The steps of a game script (ovscript.json: {"steps": [{"do": <step>, ...}, ...],
"quit_failures": [shutdown function names]}):

  startup      publish start-up stages "first".."last" (4..13) begun and done, then the first frame
               unless "first_frame" is false
  progress     publish game progress "status" (1), "seen", "total"
  interaction  publish interaction "flags", seven truth values
  viewport     publish a frame viewport: "values", six numbers
  poll         poll host actions once and log them
  wait_tap     open the display ("width", "height"), then read events, logging each, until a tap (a
               mouse button or finger released, a key pressed), a host stop or "timeout" seconds;
               logs "wait: tap (<event type>)" and then "answer" when given, or "wait: timed out"
  log          write "text" to log.txt
  log_env      write the environment variables "names" to log.txt
  traceback    write "text" to traceback.txt
  report       report RuntimeError("message") through renpy.error.report_exception, then exit with
               "code" (1)
  raise        raise the builtin exception "type" (RuntimeError) with "message"; reported first when
               "report" is true
  exit         raise SystemExit("code"), or SystemExit() without "code"
  relaunch     ask for a fresh relaunch with "first_frame" (true)
  thread       start a daemon thread "name" that stays alive
  render       make a render of "width" and "height" (4, 3) through the compiled render core and
               log its area, the renders made in the process, the developer setting the core sees
               and a matrix product

and those of renpy.hoststeps (read_events, busy, map_key, pause_audio, resume_audio, wait_resume)
and renpy.text (shape_text).

A host stop seen by poll, wait_tap or a host step ends the game with SystemExit(0).
"""

import builtins
import io
import os
import threading
import time

import renpy
from renpy import config, hoststeps, log, text
from renpy.hostcontrol import poll_actions as _poll_actions, publish as _publish
from renpy.display import window

STAGE_BEGUN = 4
STAGE_DONE = 8
FIRST_FRAME = 16
TAP_TYPES = ("mousebuttonup", "fingerup", "keydown")


def _startup(step):
    last = step.get("last", 13)
    for stage in range(step.get("first", 4), last + 1):
        _publish("_publish_startup_progress", stage, 0, 1, STAGE_BEGUN)
        flags = STAGE_DONE
        if stage == 13 and stage == last and step.get("first_frame", True):
            flags |= FIRST_FRAME
        _publish("_publish_startup_progress", stage, 1, 1, flags)
    log.write("startup: stages %d..%d published" % (step.get("first", 4), last))


def _progress(step):
    _publish("_publish_game_progress", step.get("status", 1), step.get("seen", 0), step.get("total", 0))
    log.write("progress: %d of %d" % (step.get("seen", 0), step.get("total", 0)))


def _interaction(step):
    _publish("_publish_interaction_state", *step["flags"])


def _viewport(step):
    _publish("_publish_frame_viewport", *step["values"])


def _describe(event):
    fields = " ".join("%s=%s" % (key, event[key]) for key in sorted(event) if key not in ("type", "sdl_type"))
    return ("event: %s %s" % (event["type"], fields)).rstrip()


def _wait_tap(step):
    media = window.load_media()
    timeout = float(step.get("timeout", 5.0))
    if media is None:
        log.write("display: no display modules; waiting without events")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            _poll_actions()
            time.sleep(0.01)
        log.write("wait: timed out")
        return
    draw = window.Draw(media, step.get("width", 640), step.get("height", 360))
    renpy.display.draw = draw
    _publish("_publish_frame_viewport", draw.size[0], draw.size[1], 0, 0, draw.size[0], draw.size[1])
    deadline = media.ticks.get_ticks() + int(timeout * 1000)
    while media.ticks.get_ticks() < deadline:
        _poll_actions()
        event = media.event.wait(10)
        if event is None:
            continue
        log.write(_describe(event))
        if event["type"] in TAP_TYPES:
            log.write("wait: tap (%s)" % event["type"])
            if "answer" in step:
                log.write(step["answer"])
            return
    log.write("wait: timed out")


def _write_log(step):
    log.write(step["text"])


def _log_env(step):
    for name in step["names"]:
        log.write("env: %s=%s" % (name, os.environ.get(name)))


def _traceback(step):
    with io.open(os.path.join(config.logdir, "traceback.txt"), "w", encoding="utf-8") as stream:
        stream.write(step["text"])


def _report(step):
    try:
        raise RuntimeError(step.get("message", "scripted failure"))
    except RuntimeError as error:
        renpy.error.report_exception(error)
    raise SystemExit(step.get("code", 1))


def _raise(step):
    kind = getattr(builtins, step.get("type", "RuntimeError"))
    error = kind(step.get("message", "scripted failure"))
    if step.get("report", False):
        try:
            raise error
        except BaseException as caught:
            renpy.error.report_exception(caught)
    raise error


def _exit(step):
    if "code" in step:
        raise SystemExit(step["code"])
    raise SystemExit()


def _relaunch(step):
    log.write("relaunch: first_frame=%s" % step.get("first_frame", True))
    renpy.exports.relaunch(step.get("first_frame", True))


def _thread(step):
    forever = threading.Event()
    thread = threading.Thread(target=forever.wait, name=step.get("name", "lingering"))
    thread.daemon = True
    thread.start()


def _render(step):
    core = renpy.display.render
    made = core.Render(step.get("width", 4), step.get("height", 3))
    scaled = made.matrix.multiply(renpy.display.matrix.Matrix(2.0))
    log.write("render: area=%d created=%d developer=%s scale=%s"
              % (made.area(), core.created(), core.developer(), scaled.scale))


_STEPS = {
    "startup": _startup,
    "progress": _progress,
    "interaction": _interaction,
    "viewport": _viewport,
    "poll": lambda step: _poll_actions(),
    "wait_tap": _wait_tap,
    "log": _write_log,
    "log_env": _log_env,
    "traceback": _traceback,
    "report": _report,
    "raise": _raise,
    "exit": _exit,
    "relaunch": _relaunch,
    "thread": _thread,
    "render": _render,
}
_STEPS.update(hoststeps.STEPS)
_STEPS.update(text.STEPS)


def run_step(step):
    action = _STEPS.get(step.get("do"))
    if action is None:
        raise ValueError("unknown game script step %r" % (step.get("do"),))
    action(step)

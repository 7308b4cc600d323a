"""The game script's steps that read host input the way the engine's event loop does and that use
the host's platform services (_ov_renpy_platform):

  read_events   open the display unless it is open ("width", "height"), log "read: ready", then read
                events, logging each, until one that has every field of "until" ("read: done"), a
                host stop or "timeout" seconds ("read: timed out"); the host's wake-ups (SDL user
                events) carry nothing for the game and are not logged. SDL's quit event ends the
                game as the engine's own event loop does ("host stop: quit event")
  busy          keep the interpreter busy for "seconds" without reading events ("busy: begun",
                "busy: done"), polling host actions now and then; with "block" it works in
                native calls of that many seconds each (as image decoding does), between which
                alone the interpreter can take the host's pending calls
  discard_events  open the display unless it is open, then drop every queued event unread, as the
                engine does before its first frame ("discard: <n> events")

read_events and busy poll the host's actions unless "host_actions" is false: an engine whose
adapters do not poll then hears of a host stop only through SDL's quit event.
  map_key       ask the host to route Android key code "key" to scancode "target"
  pause_audio   the game's own audio pause; resume_audio ends it
  wait_resume   log whether the host is paused, then wait until it resumes
  dialog        call the engine's dialog function "function" of renpy.tfd (the native module set's)
                with "args" and log "dialog: <function> -> <repr of the result>"; "dialog: no
                renpy.tfd" when the set has none
"""

import importlib
import time

import renpy
from renpy import log
from renpy.display import window
from renpy.hostcontrol import poll_actions, publish

FIRST_USER_EVENT = 0x8000
BUSY_POLL_SECONDS = 0.05


def _platform(name, *arguments):
    try:
        import _ov_renpy_platform
    except ImportError:
        log.write("platform: unavailable for " + name)
        return None
    return getattr(_ov_renpy_platform, name)(*arguments)


def _describe(event):
    # Types the event module has no name for are told apart by their SDL number.
    hidden = ("type",) if event["type"] == "other" else ("type", "sdl_type")
    fields = " ".join("%s=%s" % (key, event[key]) for key in sorted(event) if key not in hidden)
    return ("event: %s %s" % (event["type"], fields)).rstrip()


def _matches(event, until):
    return bool(until) and all(event.get(key) == value for key, value in until.items())


def _open_draw(media, step):
    if getattr(renpy.display, "draw", None) is None:
        draw = window.Draw(media, step.get("width", 640), step.get("height", 360))
        renpy.display.draw = draw
        publish("_publish_frame_viewport", draw.size[0], draw.size[1], 0, 0, draw.size[0], draw.size[1])


def _opened_media(step, prefix):
    """The display modules with the display open; None (logged) without them."""
    media = window.load_media()
    if media is None:
        log.write(prefix + ": no display modules")
        return None
    _open_draw(media, step)
    return media


def _read_events(step):
    media = _opened_media(step, "read")
    if media is None:
        return
    until = step.get("until", {})
    deadline = media.ticks.get_ticks() + int(float(step.get("timeout", 5.0)) * 1000)
    host_actions = step.get("host_actions", True)
    log.write("read: ready")
    while media.ticks.get_ticks() < deadline:
        if host_actions:
            poll_actions()
        event = media.event.wait(10)
        if event is None or event.get("sdl_type", 0) >= FIRST_USER_EVENT:
            continue
        log.write(_describe(event))
        if _matches(event, until):
            log.write("read: done")
            return
        if event["type"] == "quit":
            log.write("host stop: quit event")
            raise SystemExit(0)
    log.write("read: timed out")


def _discard_events(step):
    media = _opened_media(step, "discard")
    if media is None:
        return
    media.event.pump()
    count = 0
    while media.event.poll() is not None:
        count += 1
    log.write("discard: %d events" % count)


def _busy(step):
    log.write("busy: begun")
    deadline = time.monotonic() + float(step.get("seconds", 1.0))
    block = float(step.get("block", 0))
    next_poll = 0.0
    now = time.monotonic()
    host_actions = step.get("host_actions", True)
    while now < deadline:
        if host_actions and now >= next_poll:
            poll_actions()
            next_poll = now + BUSY_POLL_SECONDS
        if block > 0:
            time.sleep(block)
        else:
            sum(range(100))
        now = time.monotonic()
    log.write("busy: done")


def _map_key(step):
    answer = _platform("map_key", step["key"], step["target"])
    log.write("map_key: %d->%d %s" % (step["key"], step["target"], answer))


def _audio(name):
    def step_action(step):
        log.write("audio: %s %s" % (name, _platform(name)))
    return step_action


def _wait_resume(step):
    log.write("paused: %s" % _platform("paused"))
    log.write("resumed: %s" % _platform("wait_for_resume"))


def _dialog(step):
    try:
        tfd = importlib.import_module("renpy.tfd")
    except ImportError:
        log.write("dialog: no renpy.tfd")
        return
    result = getattr(tfd, step["function"])(*step.get("args", ()))
    log.write("dialog: %s -> %r" % (step["function"], result))


STEPS = {
    "read_events": _read_events,
    "busy": _busy,
    "discard_events": _discard_events,
    "map_key": _map_key,
    "pause_audio": _audio("pause_audio"),
    "resume_audio": _audio("resume_audio"),
    "wait_resume": _wait_resume,
    "dialog": _dialog,
}

"""The stand-in engine's script steps: what each publishes, logs, writes or raises."""

import os
import sys
import tempfile
import threading

import _ov_renpy_native_control as control
import _ov_renpy_platform as platform
from case_checks import check, check_equal
import engine_fixture
from pygame_sdl2 import display, event


def startup_publishes_every_stage_to_the_first_frame():
    run = engine_fixture.play([{"do": "startup"}])
    expected = []
    for stage in range(4, 14):
        expected += [(stage, 0, 1, 4), (stage, 1, 1, 24 if stage == 13 else 8)]
    check_equal(control.published("startup"), expected, "stages")
    check_equal(run.outcome, "return")


def startup_can_stop_short_of_the_first_frame():
    engine_fixture.play([{"do": "startup", "first": 12, "last": 13, "first_frame": False},
                         {"do": "startup", "first": 5, "last": 6}])
    check_equal(control.published("startup"),
                [(12, 0, 1, 4), (12, 1, 1, 8), (13, 0, 1, 4), (13, 1, 1, 8),
                 (5, 0, 1, 4), (5, 1, 1, 8), (6, 0, 1, 4), (6, 1, 1, 8)], "stages")


def publishing_steps_pass_their_values():
    engine_fixture.play([
        {"do": "progress", "seen": 2, "total": 5},
        {"do": "progress", "status": 3},
        {"do": "interaction", "flags": [1, 0, 1, 0, 1, 0, 0]},
        {"do": "viewport", "values": [640, 360, 0, 10, 640, 340]},
    ])
    check_equal(control.published("progress"), [(1, 2, 5), (3, 0, 0)], "progress")
    check_equal(control.published("interaction"), [(True, False, True, False, True, False, False)], "flags")
    check_equal(control.published("viewport"), [(640, 360, 0, 10, 640, 340)], "viewport")


def outcomes_follow_the_script():
    cases = [
        ("no steps", [], "return", None),
        ("exit without code", [{"do": "exit"}], "exit", None),
        ("exit 0", [{"do": "exit", "code": 0}], "exit", 0),
        ("exit 3", [{"do": "exit", "code": 3}], "exit", 3),
        ("exit text", [{"do": "exit", "code": "x"}], "exit", "x"),
        ("report", [{"do": "report", "message": "scripted"}], "exit", 1),
        ("report 4", [{"do": "report", "message": "scripted", "code": 4}], "exit", 4),
        ("raise", [{"do": "raise", "message": "boom"}], "raise", RuntimeError),
        ("raise typed", [{"do": "raise", "type": "KeyError", "message": "k"}], "raise", KeyError),
        ("steps after exit do not run", [{"do": "exit", "code": 2}, {"do": "raise"}], "exit", 2),
    ]
    for label, steps, outcome, detail in cases:
        run = engine_fixture.play(steps)
        check_equal(run.outcome, outcome, label)
        if outcome == "exit":
            check_equal(run.error.code, detail, label)
        if outcome == "raise":
            check(type(run.error) is detail, "%s: %r" % (label, run.error))
        check_equal(run.log()[-1] == "bootstrap: script finished", outcome == "return", label)


def reported_failures_write_the_engine_traceback():
    run = engine_fixture.play([{"do": "report", "message": "the scripted failure"}])
    text = run.traceback()
    check("I'm sorry, but an uncaught exception occurred." in text, text)
    check("RuntimeError: the scripted failure" in text, text)
    run = engine_fixture.play([{"do": "raise", "type": "ValueError", "message": "bad", "report": True}])
    check(type(run.error) is ValueError)
    check("uncaught exception occurred" in run.traceback())
    check("ValueError: bad" in run.traceback())
    run = engine_fixture.play([{"do": "raise", "message": "quiet"}])
    check_equal(run.traceback(), None, "unreported raise")


def report_answers_simple_full_and_file_name():
    import renpy.error

    engine_fixture.play([])
    try:
        raise KeyError("why")
    except KeyError as error:
        simple, full, filename = renpy.error.report_exception(error)
    check(simple.startswith(renpy.error.HEADER), simple)
    check("Traceback" in full and "KeyError" in full, full)
    check_equal(os.path.basename(filename), "traceback.txt")
    check(os.path.exists(filename))


def traceback_and_log_steps_write_their_files():
    os.environ["OV_ENGINE_TEST_VALUE"] = "seen"
    run = engine_fixture.play([
        {"do": "log", "text": "hello from the game"},
        {"do": "log_env", "names": ["OV_ENGINE_TEST_VALUE", "OV_ENGINE_TEST_ABSENT"]},
        {"do": "traceback", "text": "an uncaught exception occurred\nline two"},
    ])
    log = run.log()
    check("hello from the game" in log, log)
    check("env: OV_ENGINE_TEST_VALUE=seen" in log, log)
    check("env: OV_ENGINE_TEST_ABSENT=None" in log, log)
    check_equal(run.traceback(), "an uncaught exception occurred\nline two", "traceback")


def locations_come_from_the_launcher_hooks():
    run = engine_fixture.play([])
    import renpy.config as config

    check_equal(config.gamedir, os.path.join(run.roots["game"], "game"), "gamedir")
    check_equal(config.logdir, run.roots["log"], "logdir")
    check_equal(config.savedir, run.roots["save"], "the --savedir argument wins over the hook")
    check_equal(config.searchpath, [config.gamedir, run.roots["extra"]], "searchpath")
    check(config.commondir.endswith(os.path.join("renpy", "common")), config.commondir)


def init_blocks_on_the_search_path_run_and_compile():
    roots = engine_fixture.make_roots([])
    settings = os.path.join(roots["extra"], "ov_launch_settings.rpy")
    with open(settings, "w") as stream:
        stream.write("init 1499 python hide:\n    import renpy\n    renpy.config.developer = True\n"
                     "    renpy.config.console = True\n")
    with open(os.path.join(roots["extra"], "other.rpy"), "w") as stream:
        stream.write("label start:\n    return\n")
    engine_fixture.install_hooks(roots)
    import renpy.bootstrap
    import renpy.config as config

    renpy.bootstrap.bootstrap(os.path.dirname(os.path.dirname(renpy.__file__)))
    check(config.developer and config.console)
    check(os.path.exists(settings + "c"), "compiled script")
    check(not os.path.exists(os.path.join(roots["extra"], "other.rpyc")))
    log = open(os.path.join(roots["log"], "log.txt")).read()
    check("config: developer=True console=True" in log, log)


def poll_logs_actions_and_a_stop_ends_the_game():
    control.actions[:] = [2 | 256, 1 | 4]
    run = engine_fixture.play([{"do": "poll"}, {"do": "poll"}, {"do": "log", "text": "not reached"}])
    check_equal(run.outcome, "exit", "outcome")
    check_equal(run.error.code, 0, "code")
    log = run.log()
    check("poll: actions=258" in log and "poll: actions=5" in log, log)
    check("host stop: ending the game" in log and "not reached" not in log, log)


def wait_tap_logs_events_until_the_tap():
    event.queue[:] = [
        {"type": "mousemotion", "x": 3, "y": 4},
        {"type": "mousebuttondown", "x": 5, "y": 6, "button": 1},
        {"type": "mousebuttonup", "x": 5, "y": 6, "button": 1},
        {"type": "keydown", "key": 32},
    ]
    run = engine_fixture.play([{"do": "wait_tap", "width": 320, "height": 200, "timeout": 1, "answer": "tapped"}])
    log = run.log()
    events = [line for line in log if line.startswith("event:")]
    check_equal(events, ["event: mousemotion x=3 y=4", "event: mousebuttondown button=1 x=5 y=6",
                         "event: mousebuttonup button=1 x=5 y=6"], "events")
    check("wait: tap (mousebuttonup)" in log, log)
    ended = log.index("wait: tap (mousebuttonup)")
    check_equal(log[ended:ended + 2], ["wait: tap (mousebuttonup)", "tapped"], "what ended the wait, then the answer")
    check_equal(len(event.queue), 1, "events after the tap stay queued")
    check_equal(display.calls, ["init", ("set_mode", (320, 200))], "display")
    check_equal(control.published("viewport"), [(320, 200, 0, 0, 320, 200)], "first frame viewport")
    import renpy.display

    renpy.display.draw.quit()
    check_equal(display.calls[-1], "quit", "draw.quit closes the display")


def wait_tap_ends_on_timeout_or_stop():
    run = engine_fixture.play([{"do": "wait_tap", "timeout": 0.2, "answer": "tapped"}, {"do": "log", "text": "after"}])
    check("wait: timed out" in run.log() and "after" in run.log() and "tapped" not in run.log(), run.log())
    control.actions[:] = [0, 0, 1]
    run = engine_fixture.play([{"do": "wait_tap", "timeout": 10}])
    check_equal((run.outcome, run.error.code), ("exit", 0), "stop")


def wait_tap_without_display_modules_still_times_out():
    for name in ("pygame_sdl2", "pygame_sdl2.display", "pygame_sdl2.event", "pygame_sdl2.pygame_time"):
        sys.modules[name] = None
    run = engine_fixture.play([{"do": "wait_tap", "timeout": 0.05}])
    log = run.log()
    check("display: no display modules; waiting without events" in log and "wait: timed out" in log, log)


def read_events_logs_until_an_event_with_every_field():
    event.queue[:] = [
        {"type": "keydown", "sdl_type": 768, "key": 97, "scancode": 4},
        {"type": "other", "sdl_type": 0x8000},
        {"type": "other", "sdl_type": 1539},
        {"type": "keyup", "sdl_type": 769, "key": 97, "scancode": 5},
        {"type": "keyup", "sdl_type": 769, "key": 97, "scancode": 4},
        {"type": "textinput", "sdl_type": 771, "text": "after"},
    ]
    run = engine_fixture.play([{"do": "read_events", "width": 32, "height": 20, "timeout": 1,
                                "until": {"type": "keyup", "scancode": 4}},
                               {"do": "read_events", "timeout": 1, "until": {"text": "after"}}])
    log = run.log()
    check_equal([line for line in log if line.startswith(("event:", "read:"))],
                ["read: ready", "event: keydown key=97 scancode=4", "event: other sdl_type=1539",
                 "event: keyup key=97 scancode=5", "event: keyup key=97 scancode=4", "read: done",
                 "read: ready", "event: textinput text=after", "read: done"], "events, without the host's wake-up")
    check_equal(display.calls, ["init", ("set_mode", (32, 20))], "the second read keeps the open display")
    import renpy.display

    renpy.display.draw.quit()
    renpy.display.draw = None


def read_events_and_busy_end_on_timeout_or_stop():
    run = engine_fixture.play([{"do": "read_events", "timeout": 0.1, "until": {"type": "quit"}},
                               {"do": "busy", "seconds": 0.05}, {"do": "log", "text": "after"}])
    check_equal([line for line in run.log() if line.startswith(("read:", "busy:", "after"))],
                ["read: ready", "read: timed out", "busy: begun", "busy: done", "after"], "timeouts")
    import renpy.display

    renpy.display.draw = None
    control.actions[:] = [0, 1]
    run = engine_fixture.play([{"do": "busy", "seconds": 10}])
    check_equal((run.outcome, run.error.code), ("exit", 0), "a stop ends a busy engine")


def discarded_events_are_lost_and_a_quit_event_ends_the_game():
    event.queue[:] = [{"type": "keydown", "key": 97, "scancode": 4}, {"type": "quit"}]
    control.actions[:] = [1]  # a stop an engine without polling adapters never sees
    run = engine_fixture.play([{"do": "discard_events"},
                               {"do": "busy", "seconds": 0.05, "host_actions": False},
                               {"do": "read_events", "timeout": 0.1, "host_actions": False}])
    check_equal([line for line in run.log() if line.startswith(("discard:", "read:", "host stop", "busy:"))],
                ["discard: 2 events", "busy: begun", "busy: done", "read: ready", "read: timed out"],
                "the discarded quit event is gone; host actions were not polled")
    event.queue[:] = [{"type": "mousemotion", "x": 1, "y": 2}, {"type": "quit"}]
    run = engine_fixture.play([{"do": "read_events", "timeout": 1, "host_actions": False},
                               {"do": "log", "text": "not reached"}])
    check_equal((run.outcome, run.error.code), ("exit", 0), "a quit event ends the game")
    check("host stop: quit event" in run.log() and "not reached" not in run.log(), run.log())
    import renpy.display

    renpy.display.draw = None


def platform_steps_call_the_platform_services():
    platform.answers["paused"] = False
    run = engine_fixture.play([{"do": "map_key", "key": 4, "target": 41}, {"do": "pause_audio"},
                               {"do": "resume_audio"}, {"do": "wait_resume"}])
    check_equal(platform.calls, [("map_key", 4, 41), ("pause_audio",), ("resume_audio",), ("paused",),
                                 ("wait_for_resume",)], "calls")
    check_equal([line for line in run.log() if line.startswith(("map_key:", "audio:", "paused:", "resumed:"))],
                ["map_key: 4->41 True", "audio: pause_audio True", "audio: resume_audio True", "paused: False",
                 "resumed: True"], "log")


def shape_text_draws_the_visual_line_in_the_game_fonts():
    fonts = tempfile.mkdtemp(prefix="ov-engine-fonts-")
    for name, content in (("main.ttf", b"main font"), ("fallback.ttf", b"fallback font")):
        with open(os.path.join(fonts, name), "wb") as stream:
            stream.write(content)
    control.bidi_rtl = True
    run = engine_fixture.play([{"do": "shape_text", "font": os.path.join(fonts, "main.ttf"),
                                "fallback": os.path.join(fonts, "fallback.ttf"), "text": "a? \u05d0", "size": 30}])
    check_equal(control.published("bidi"), [((0x61, 0x3F, 0x20, 0x5D0),)], "bidi")
    check_equal(control.published("shape"),
                [(b"main font", 0, "\u05d0 ?a", 30.0, "ltr", "en", b"fallback font", {})], "shape")
    check_equal([line for line in run.log() if line.startswith("text:")],
                ["text: glyphs=4 inked=3 notdef=1 fallback=1 rtl=1 sources=3,2,1,0"], "log")

    control.bidi_rtl = False
    run = engine_fixture.play([{"do": "shape_text", "font": os.path.join(fonts, "main.ttf"), "text": "ab",
                                "language": "de"}])
    check_equal(control.published("shape"), [(b"main font", 0, "ab", 24.0, "ltr", "de", None, {})], "defaults")
    check_equal([line for line in run.log() if line.startswith("text:")],
                ["text: glyphs=2 inked=2 notdef=0 fallback=0 rtl=0 sources=0,1"], "log")


def relaunch_goes_through_the_host_handler():
    class Relaunch(BaseException):
        def __init__(self, first_frame):
            BaseException.__init__(self)
            self.first_frame = first_frame

    def handler(first_frame):
        raise Relaunch(first_frame)

    run = engine_fixture.play([{"do": "relaunch", "first_frame": False}])
    check_equal((run.outcome, run.error.code), ("exit", 0), "without a handler")
    import renpy.exports

    renpy.exports.relaunch_handler = handler
    for first_frame in (True, False):
        run = engine_fixture.play([{"do": "relaunch", "first_frame": first_frame}])
        check(isinstance(run.error, Relaunch) and run.error.first_frame is first_frame, repr(run.error))


def shutdown_functions_log_and_fail_when_scripted():
    engine_fixture.play([], quit_failures=["renpy.audio.audio.quit", "renpy.savelocation.quit"])
    import renpy

    functions = [("renpy.audio.audio.quit", renpy.audio.audio.quit, True),
                 ("renpy.display.im.cache.quit", renpy.display.im.cache.quit, False),
                 ("renpy.importer.quit_importer", renpy.importer.quit_importer, False),
                 ("renpy.savelocation.quit", renpy.savelocation.quit, True)]
    for name, function, fails in functions:
        try:
            function()
            raised = False
        except RuntimeError:
            raised = True
        check_equal(raised, fails, name)
    check_equal(renpy.display.draw, None, "no draw object without a window")
    log = open(os.path.join(renpy.config.logdir, "log.txt")).read().splitlines()
    check_equal([line for line in log if line.startswith("quit: ")], ["quit: " + f[0] for f in functions], "log")


def audio_quit_joins_the_periodic_thread_bootstrap_started():
    for quit_failures in ((), ("renpy.audio.audio.quit",)):
        engine_fixture.play([], quit_failures=quit_failures)
        import renpy.audio.audio

        check("audio-periodic" in [thread.name for thread in threading.enumerate()], "started by bootstrap")
        try:
            renpy.audio.audio.quit()
        except RuntimeError:
            check(quit_failures, "only a scripted failure raises")
        check_equal([thread.name for thread in threading.enumerate() if thread.name == "audio-periodic"], [],
                    "joined by quit %r" % (quit_failures,))


def thread_step_leaves_a_live_thread():
    engine_fixture.play([{"do": "thread", "name": "left-behind"}])
    names = [thread.name for thread in threading.enumerate()]
    check("left-behind" in names, names)


def unknown_steps_and_missing_scripts_fail():
    run = engine_fixture.play([{"do": "dance"}])
    check(type(run.error) is ValueError and "dance" in str(run.error), repr(run.error))
    roots = engine_fixture.make_roots([])
    os.remove(os.path.join(roots["game"], "game", "ovscript.json"))
    engine_fixture.install_hooks(roots)
    import renpy.bootstrap

    try:
        renpy.bootstrap.bootstrap(os.path.dirname(os.path.dirname(renpy.__file__)))
    except (IOError, OSError):
        return
    raise AssertionError("a game without a script must not start")

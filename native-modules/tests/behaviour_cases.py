"""The set's display, event and time modules over real SDL 2, and the stand-in engine on them."""

import importlib
import io
import os
import sys
import tempfile

import _ov_case_texts
import _ov_sdl_push as push
from case_checks import check, check_equal
import set_modules

# The engine imports the set's modules behind its own packages, so they come through the import
# system here, bound on those packages.
set_modules.import_through_packages()
load = importlib.import_module

PACKAGE = _ov_case_texts.package


def modules():
    return load(PACKAGE + ".display"), load(PACKAGE + ".event"), load(PACKAGE + ".pygame_time")


def display_opens_one_window_on_the_chosen_driver():
    display, event, ticks = modules()
    check_equal(display.__name__, PACKAGE + ".display", "module name")
    check(display.__doc__, "documented")
    try:
        display.set_mode((320, 200))
        raise AssertionError("set_mode before init must fail")
    except RuntimeError:
        pass
    check_equal(display.get_init(), False, "before init")
    display.init()
    display.init()
    check_equal(display.get_driver(), os.environ["SDL_VIDEODRIVER"], "driver")
    check_equal(display.get_size(), None, "no window yet")
    check_equal(display.set_mode((320, 200), "test"), (320, 200), "first window")
    check_equal(display.set_mode((640, 360)), (640, 360), "the window is replaced")
    check_equal(display.get_size(), (640, 360), "size")
    for bad in ((0, 10), (10, -1)):
        try:
            display.set_mode(bad)
            raise AssertionError("%r must be refused" % (bad,))
        except ValueError:
            pass
    display.quit()
    check_equal((display.get_init(), display.get_size(), display.get_driver()), (False, None, None), "after quit")


def events_arrive_as_dicts():
    display, event, ticks = modules()
    try:
        event.poll()
        raise AssertionError("poll before init must fail")
    except RuntimeError:
        pass
    display.init()
    display.set_mode((320, 200))
    while event.poll() is not None:
        pass
    cases = [
        ("button down", lambda: push.mouse_button(12, 34, 1, True),
         {"type": "mousebuttondown", "x": 12, "y": 34, "button": 1}),
        ("button up", lambda: push.mouse_button(5, 6, 3, False),
         {"type": "mousebuttonup", "x": 5, "y": 6, "button": 3}),
        ("motion", lambda: push.mouse_motion(7, 8), {"type": "mousemotion", "x": 7, "y": 8}),
        ("finger up", lambda: push.finger(0.25, 0.5, False), {"type": "fingerup", "x": 0.25, "y": 0.5, "finger": 1}),
        ("key down", lambda: push.key(32, True), {"type": "keydown", "key": 32}),
        ("text", lambda: push.text(u"h\xe9"), {"type": "textinput", "text": u"h\xe9"}),
        ("quit", push.quit, {"type": "quit"}),
    ]
    for label, send, expected in cases:
        send()
        # SDL ends a poll loop at its pump's sentinel; waiting steps over it.
        got = event.wait(1000)
        check(got is not None, label + ": nothing arrived")
        check_equal(dict((key, got.get(key)) for key in expected), expected, label)
        check(isinstance(got["sdl_type"], int), label)
    check_equal(event.wait(20), None, "queue drained")
    push.key(13, False)
    got = event.poll() or event.poll()
    check_equal(got["type"], "keyup", "poll answers a queued event")
    check_equal(event.wait(20), None, "wait times out")
    event.pump()
    display.quit()


def the_clock_counts_and_sleeps():
    display, event, ticks = modules()
    before = ticks.get_ticks()
    ticks.delay(5)
    check(ticks.get_ticks() >= before + 5, "delay sleeps at least as long as asked")
    try:
        ticks.delay(-1)
        raise AssertionError("a negative delay must be refused")
    except ValueError:
        pass


def other_modules_stay_empty_stand_ins():
    module = load(PACKAGE + ".mouse")
    check_equal([name for name in dir(module) if not name.startswith("__")], [], "no functions")
    check("Stands in" in module.__doc__, module.__doc__)


def the_sets_teardown_ends_every_stream_of_each_session():
    """Streams read from Python files by decode threads that take the GIL for every read; the
    runtime's media clean-up (the set's teardown, called with the GIL held) ends all of them, and
    the next session plays again."""
    import time

    sound = load("renpy.audio.renpysound")
    clip = push.audio_clip(3.0)  # longer than the decoder buffers: its threads wait for room
    for session in (1, 2):
        sound.init(44100, 2, 1024, 0, 0, 0)
        before = push.decoder_calls()["audio_frames"]
        sound.play(0, io.BytesIO(clip), "music.nut")
        sound.play(1, io.BytesIO(clip), "voice.nut")
        sound.stop(1)  # left for the clean-up to close
        sound.play(1, io.BytesIO(clip), "voice-2.nut")
        while push.decoder_calls()["audio_frames"] < before + 3:
            time.sleep(0.001)
        check_equal(push.decoder_calls()["threads_running"], 3, "session %d plays" % session)
        check_equal(push.teardown_set(), 0, "teardown")
        calls = push.decoder_calls()
        check_equal((calls["threads_running"], calls["deferred"], calls["records_freed"], calls["opens"]),
                    (0, 0, 3 * session, 3 * session), "session %d after the clean-up" % session)


def _play_sample_game(on_poll):
    """The sample game through the stand-in engine on the set's real modules, headless."""
    import _ov_renpy_native_control as control

    modules()
    control.on_poll = on_poll
    log_root = tempfile.mkdtemp(prefix="ov-sample-log-")
    main = sys.modules["__main__"]
    main.path_to_gamedir = lambda basedir, name: os.path.join(_ov_case_texts.sample_game, "game")
    main.path_to_logdir = lambda basedir: log_root
    sys.argv[:] = ["OrvaleRenPy", _ov_case_texts.sample_game, "run", "--savedir", log_root]
    import renpy.bootstrap

    try:
        renpy.bootstrap.bootstrap(os.path.dirname(os.path.dirname(renpy.__file__)))
        raise AssertionError("the sample game ends with SystemExit")
    except SystemExit as error:
        check_equal(error.code, 0, "clean exit")
    import renpy.display

    renpy.display.draw.quit()
    with io.open(os.path.join(log_root, "log.txt"), encoding="utf-8") as stream:
        log = stream.read().splitlines()
    startup = control.published("startup")
    check_equal(startup[-1], (13, 1, 1, 24), "first frame")
    check_equal(len(startup), 20, "stages 4 to 13 begun and done")
    check_equal(control.published("progress")[-1], (1, 3, 3), "game progress")
    check("sample game: finished" in log, log)
    return log


def the_sample_game_ends_on_a_tap():
    def tap():
        push.mouse_button(100, 50, 1, True)
        push.mouse_button(100, 50, 1, False)

    log = _play_sample_game(tap)
    check("event: mousebuttonup button=1 x=100 y=50" in log and "wait: tap (mousebuttonup)" in log, log)
    check("sample game: tapped, on to the next line" in log, log)
    driver = os.environ["SDL_VIDEODRIVER"]
    check("display: package=%s driver=%s size=640x360" % (PACKAGE, driver) in log, log)


def the_sample_game_ends_by_itself_headless():
    log = _play_sample_game(None)
    check("wait: timed out" in log and "sample game: tapped, on to the next line" not in log, log)


def the_render_core_is_a_compiled_cython_module():
    render = load("renpy.display.render")
    check_equal(render.__name__, "renpy.display.render", "qualified name")
    check_equal(type(render.Render).__name__, "type", "an extension type")
    made = render.Render(4, 3)
    check_equal((made.area(), made.matrix.scale, render.created()), (12, 1.0, 1), "a render")
    check(sys.modules["renpy.display"].matrix is sys.modules["renpy.display.matrix"], "its import is bound")
    try:
        render.Render(-1, 3)
        raise AssertionError("a negative size must be refused")
    except ValueError as error:
        check_equal(str(error), "a render cannot have a negative size", "raised from compiled code")


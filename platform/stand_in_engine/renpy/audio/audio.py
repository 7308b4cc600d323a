"""The engine's audio core: the periodic thread that bootstrap starts, as the engine's audio does,
and its shutdown, which stops and joins that thread before anything else goes and then, as the
engine's does, stops every channel of the set's sound module and closes the streams they played."""

import sys
import threading

from renpy import quitlog

PERIOD_SECONDS = 0.02

# Engine thread: the running periodic thread and the event that stops it.
_thread = None
_stop = None


def _periodic(stop):
    while not stop.wait(PERIOD_SECONDS):
        pass


def init():
    global _thread, _stop
    if _thread is not None:
        return
    _stop = threading.Event()
    _thread = threading.Thread(target=_periodic, args=(_stop,), name="audio-periodic")
    _thread.daemon = True
    _thread.start()


def running():
    return _thread is not None and _thread.is_alive()


def quit():
    global _thread, _stop
    try:
        if _thread is not None:
            _stop.set()
            _thread.join()
            _thread, _stop = None, None
        sound = sys.modules.get("renpy.audio.renpysound")
        if sound is not None and hasattr(sound, "quit"):
            sound.quit()
            sound.periodic()
    finally:
        quitlog.record("renpy.audio.audio.quit")

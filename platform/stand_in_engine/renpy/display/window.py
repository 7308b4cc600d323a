"""The engine's draw object over the selected set's display, event and time modules."""

import importlib

from renpy import log, quitlog

# The compiled pygame layer: Ren'Py 8.5 names it renpy.pygame, older releases pygame_sdl2.
_PACKAGES = ("renpy.pygame", "pygame_sdl2")


class Media(object):
    def __init__(self, package, display, event, ticks):
        self.package = package
        self.display = display
        self.event = event
        self.ticks = ticks


def load_media():
    for package in _PACKAGES:
        try:
            modules = [importlib.import_module(package + "." + name)
                       for name in ("display", "event", "pygame_time")]
        except ImportError:
            continue
        # Empty stand-ins of these modules have neither; only real ones can open a window.
        if hasattr(modules[0], "set_mode") and hasattr(modules[1], "poll"):
            return Media(package, *modules)
    return None


class Draw(object):
    """Set as renpy.display.draw while a window is open; the host's cleanup quits it."""

    def __init__(self, media, width, height):
        self.media = media
        media.display.init()
        self.size = tuple(media.display.set_mode((width, height), "Ren'Py stand-in"))
        log.write("display: package=%s driver=%s size=%dx%d"
                  % (media.package, media.display.get_driver(), self.size[0], self.size[1]))

    def quit(self):
        try:
            self.media.display.quit()
        finally:
            quitlog.record("renpy.display.draw.quit")

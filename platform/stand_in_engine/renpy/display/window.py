"""The engine's draw object over the selected set's display, event and time modules, which the
engine reaches through its pygame layer's package (renpy.pygame.display, pygame_sdl2.display)."""

import importlib

from renpy import log, quitlog

# The compiled pygame layer: Ren'Py 8.5 names it renpy.pygame, older releases pygame_sdl2.
_PACKAGES = ("renpy.pygame", "pygame_sdl2")

# The layer package imported at engine import, or None when the set has none.
layer = None


class Media(object):
    def __init__(self, package, display, event, ticks):
        self.package = package
        self.display = display
        self.event = event
        self.ticks = ticks


def _through_attributes(dotted):
    parts = dotted.split(".")
    target = importlib.import_module(parts[0])
    for part in parts[1:]:
        target = getattr(target, part)
    return target


def import_pygame_layer():
    """Imports the first layer package the selected set serves; its __init__ imports the compiled
    modules it is made of."""
    global layer
    layer = None
    for package in _PACKAGES:
        try:
            importlib.import_module(package)
        except ImportError:
            continue
        layer = package
        return layer
    return None


def load_media():
    if layer is None:
        return None
    package = _through_attributes(layer)
    display, event, ticks = package.display, package.event, package.pygame_time
    # Empty stand-ins of these modules have neither; only real ones can open a window.
    if hasattr(display, "set_mode") and hasattr(event, "poll"):
        return Media(layer, display, event, ticks)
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

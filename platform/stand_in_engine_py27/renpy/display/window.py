"""The engine's draw object over pygame_sdl2's compiled display, event and clock modules, which
the engine reaches through attribute chains of the pygame_sdl2 package, as the 7.x engine does."""

import renpy.log

# True when pygame_sdl2 imported at engine import: the set serves its compiled modules.
layer = False


def import_pygame_layer():
    global layer
    try:
        import pygame_sdl2  # noqa: F401
    except ImportError as error:
        renpy.log.write("display: no pygame_sdl2 (%s)" % error)
        layer = False
        return False
    layer = True
    return True


class Media(object):
    def __init__(self, display, event, ticks):
        self.display = display
        self.event = event
        self.ticks = ticks


def load_media():
    """pygame_sdl2's display, event and clock modules, or None when the set has none that can open
    a window (empty stand-ins have no set_mode or poll)."""
    if not layer:
        return None
    import pygame_sdl2

    display, event, ticks = pygame_sdl2.display, pygame_sdl2.event, pygame_sdl2.pygame_time
    if hasattr(display, "set_mode") and hasattr(event, "poll"):
        return Media(display, event, ticks)
    return None


class Draw(object):
    """Set as renpy.display.draw while the window is open."""

    def __init__(self, media, width, height):
        self.media = media
        media.display.init()
        self.size = tuple(media.display.set_mode((width, height), "Ren'Py stand-in 7"))
        renpy.log.write("display: package=pygame_sdl2 driver=%s size=%dx%d"
                        % (media.display.get_driver(), self.size[0], self.size[1]))

    def quit(self):
        self.media.display.quit()
        renpy.log.write("display: closed")

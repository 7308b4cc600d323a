"""The engine's image cache; only its shutdown is modelled."""

from renpy import quitlog


class _Cache(object):
    def quit(self):
        quitlog.record("renpy.display.im.cache.quit")


cache = _Cache()

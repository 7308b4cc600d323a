"""The image cache; the host's cleanup calls renpy.display.im.cache.quit."""


class _Cache(object):
    def quit(self):
        pass


cache = _Cache()

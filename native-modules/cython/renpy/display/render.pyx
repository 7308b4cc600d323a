# A compiled engine module of our own, in Cython as the engine writes its own: renders of a size.
# Like the engine's, it imports engine modules when it is executed and keeps C state for the life
# of the process.

import renpy.config
from renpy.display.matrix import Matrix

# Renders made in this process: C state, which no session's cleanup touches.
cdef long _created = 0


cdef class Render:
    cdef public int width, height
    cdef public object matrix

    def __init__(self, int width, int height):
        global _created
        if width < 0 or height < 0:
            raise ValueError("a render cannot have a negative size")
        self.width = width
        self.height = height
        self.matrix = Matrix(1.0)
        _created += 1

    def area(self):
        return self.width * self.height


def created():
    return _created


def developer():
    # The engine configuration as this module reaches it, through the renpy it imported.
    return renpy.config.developer

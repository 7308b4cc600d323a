"""The engine's pygame layer (Ren'Py 8.5 and later): a pure-Python package whose compiled
submodules come from the selected native-module set. Like the layer's own __init__, it imports
them when it is imported; a set without them leaves the package unusable."""

import renpy.pygame.display  # noqa: E402,F401
import renpy.pygame.event  # noqa: E402,F401
import renpy.pygame.pygame_time  # noqa: E402,F401

# The layer's own names, taken from its compiled modules while the package initialises, as the
# layer's __init__ does (each submodule is bound in this namespace once it is imported).
get_init = display.get_init  # noqa: F821

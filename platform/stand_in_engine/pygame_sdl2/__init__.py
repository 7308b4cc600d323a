"""The pygame layer of releases before 8.5: a pure-Python package beside the engine whose compiled
submodules come from the selected native-module set, imported when the package is."""

import pygame_sdl2.display  # noqa: E402,F401
import pygame_sdl2.event  # noqa: E402,F401
import pygame_sdl2.pygame_time  # noqa: E402,F401

# The layer's own names, taken from its compiled modules while the package initialises, as the
# layer's __init__ does.
get_init = pygame_sdl2.display.get_init

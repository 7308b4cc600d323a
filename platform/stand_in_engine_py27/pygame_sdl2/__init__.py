"""Stands in for pygame_sdl2's package: pure Python around its compiled submodules, which come
from the selected native-module set. Like the package's own __init__, it imports the display,
event and clock modules when it is imported and takes its own names from them; a set without
them leaves the package unimportable."""

from __future__ import absolute_import

import pygame_sdl2.display  # noqa: E402,F401
import pygame_sdl2.event  # noqa: E402,F401
import pygame_sdl2.pygame_time  # noqa: E402,F401

get_init = pygame_sdl2.display.get_init

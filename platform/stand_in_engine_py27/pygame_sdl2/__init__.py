"""Stands in for pygame_sdl2's package: pure Python around its compiled submodules, which come
from the selected native-module set."""

"""The engine's audio core; only its shutdown is modelled."""

from renpy import quitlog


def quit():
    quitlog.record("renpy.audio.audio.quit")

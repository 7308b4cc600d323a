"""The engine's save locations; only their shutdown is modelled."""

from renpy import quitlog


def quit():
    quitlog.record("renpy.savelocation.quit")
